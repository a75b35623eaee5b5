// Upload request body generated while it is sent (see UploadBody.h).
#include "client/UploadBody.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/ClientErrors.h"
#include "platform/ErrorText.h"
#include "soap/Base64Text.h"

namespace norvo::client {
namespace {

// File bytes encoded at once: whole Base64 lines, so each piece's text ends with a line
// break exactly where the whole text would have one.
constexpr std::size_t kPieceBytes = kBase64LineBytes * 4096;
// The encoder stores pairs of groups with wide writes and needs a few spare bytes.
constexpr std::size_t kEncoderSpare = 16;

}  // namespace

UploadBody::UploadBody(int fd, std::uint64_t fileSize, EnvelopeParts parts)
    : fd_(fd), fileSize_(fileSize), parts_(std::move(parts)) {
  size_ = parts_.head.size() + Base64TextLength(fileSize_, kUploadLineBreak.size()) +
          parts_.tail.size();
  text_ = parts_.head;
}

void UploadBody::Refill() {
  text_.clear();
  textAt_ = 0;
  if (fileRead_ == fileSize_) {
    text_ = parts_.tail;
    parts_.tail.clear();
    return;
  }
  const std::size_t want = std::min<std::uint64_t>(kPieceBytes, fileSize_ - fileRead_);
  raw_.resize(want);
  std::size_t have = 0;
  while (have < want) {
    const ssize_t n = read(fd_, raw_.data() + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw UsageError("cannot read the file to upload: " + SystemErrorText(errno));
    if (n == 0) throw UsageError("the file to upload became shorter while it was sent");
    have += static_cast<std::size_t>(n);
  }
  fileRead_ += want;
  text_.resize(Base64TextLength(want, kUploadLineBreak.size()) + kEncoderSpare);
  text_.resize(EncodeBase64Range(raw_, 0, want, kUploadLineBreak, text_.data()));
}

std::size_t UploadBody::Read(char* out, std::size_t capacity) {
  std::size_t done = 0;
  while (done < capacity && sent_ < size_) {
    if (textAt_ == text_.size()) Refill();
    const std::size_t n = std::min(capacity - done, text_.size() - textAt_);
    std::memcpy(out + done, text_.data() + textAt_, n);
    textAt_ += n;
    done += n;
    sent_ += n;
  }
  return done;
}

}  // namespace norvo::client
