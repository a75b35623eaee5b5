// Position-addressed Base64: every output line stands for 57 input bytes, so the text
// at an offset is found by line arithmetic and only the lines it touches are encoded.
#include "soap/StreamedBase64Text.h"

#include <algorithm>
#include <cstring>

#include "soap/Base64Text.h"

namespace norvo {

namespace {
constexpr std::size_t kLineSize = kBase64LineChars + kBase64XmlCrLf.size();
}

TStreamedBase64Text::TStreamedBase64Text(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), size_(Base64TextLength(bytes_.size(), kBase64XmlCrLf.size())) {}

void TStreamedBase64Text::Produce(const XmlSink& sink) const {
  ProduceBase64Text(bytes_, kBase64XmlCrLf, sink);
}

std::size_t TStreamedBase64Text::ReadAt(std::uint64_t offset, char* out,
                                        std::size_t count) const {
  if (offset >= size_) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t pos = offset + done;
    const std::uint64_t line = pos / kLineSize;
    const std::size_t within = static_cast<std::size_t>(pos % kLineSize);
    const std::size_t from = static_cast<std::size_t>(line * kBase64LineBytes);
    const std::size_t wholeLines = (count - done) / kLineSize;
    if (within == 0 && wholeLines > 0) {
      // The common case: whole lines straight into the caller's buffer.
      const std::size_t to = std::min(bytes_.size(), from + wholeLines * kBase64LineBytes);
      done += EncodeBase64Range(bytes_, from, to, kBase64XmlCrLf, out + done);
      continue;
    }
    // A line cut by the start or the end of the piece goes through a line buffer.
    char line_text[kLineSize + 16];
    const std::size_t to = std::min(bytes_.size(), from + kBase64LineBytes);
    const std::size_t n = EncodeBase64Range(bytes_, from, to, kBase64XmlCrLf, line_text);
    const std::size_t take = std::min(n - within, count - done);
    std::memcpy(out + done, line_text + within, take);
    done += take;
  }
  return done;
}

}  // namespace norvo
