// Exclusive creation, writing, reading back and removal of attachment files.
#include "soap/AttachmentFile.h"

#include <algorithm>

#include "platform/ErrorText.h"
#include "platform/PathSyntax.h"
#include "platform/TemporaryFiles.h"

namespace norvo {

namespace {

// Holds an attachment in a temporary file of its own and reads it back in pieces. Create claims a
// free numbered name, Append gathers bytes and passes them on in large writes, and Close writes
// the rest; only then is the file complete for reading. TAttachmentContent shares ownership of the
// file, so it is not removed while a reader still needs it. A failed write goes through Fail,
// which removes the file and throws.
constexpr char kNoAccess[] = "No access to temporary file";
// Numbers tried before giving up: a directory crowded with our names is an error, not a
// reason to loop for ever.
constexpr int kMaxNumber = 100000;
// Bytes gathered before a write: a part arrives line by line.
constexpr std::size_t kWriteSize = 64 * 1024;

}  // namespace

std::string TemporaryDirectory() { return SystemTemporaryDirectory(); }

TAttachmentFile::TAttachmentFile(std::string_view bytes, const std::string& directory) {
  int first = 0;
  Create(directory, first);
  Append(bytes);
  Close();
}

TAttachmentFile::TAttachmentFile(std::string_view bytes, const std::string& directory,
                                 int& nextNumber) {
  Create(directory, nextNumber);
  Append(bytes);
  Close();
}

// Leaves the file open for Append; the caller must call Close before the content is read.
TAttachmentFile::TAttachmentFile(const std::string& directory, int& nextNumber) {
  Create(directory, nextNumber);
}

void TAttachmentFile::Create(const std::string& directory, int& nextNumber) {
  const std::string base = FolderPrefix(directory) + kAttachmentFilePrefix;
  // If nextNumber is 7 and the names 7 and 8 are taken, the file gets 9 and nextNumber becomes 10.
  // On failure nextNumber is unchanged.
  for (int number = nextNumber; number < kMaxNumber; ++number) {
    std::string path = base + std::to_string(number);
    bool nameTaken = false;
    file_ = CreatePrivateFile(path, nameTaken);
    if (file_.IsOpen()) {
      path_ = std::move(path);
      nextNumber = number + 1;
      return;
    }
    // Any other error would most likely come back for every number, so the search ends at once.
    if (!nameTaken) break;
  }
  throw ESOAPAttachmentError(kNoAccess);
}

// Cleans up by itself because no destructor runs when a constructor throws. Clearing the path
// keeps the destructor from removing that name a second time.
void TAttachmentFile::Fail() {
  std::string().swap(pending_);
  file_.Close();
  RemoveFile(path_);
  path_.clear();
  throw ESOAPAttachmentError(kNoAccess);
}

void TAttachmentFile::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  // Appending after Close is an error that also removes the finished file.
  if (!file_.IsOpen()) Fail();
  size_ += bytes.size();
  // With 65,000 bytes waiting, 500 more are only gathered; a further 100 would reach 65,600, past
  // 65,536, so the 65,500 are written first and the 100 start a new batch.
  if (pending_.size() + bytes.size() < kWriteSize) {
    if (pending_.capacity() < kWriteSize) pending_.reserve(kWriteSize);
    pending_.append(bytes);
    return;
  }
  // Must come before a large piece is written directly, or the bytes would land out of order.
  Flush();
  if (bytes.size() < kWriteSize)
    pending_.append(bytes);
  else if (!file_.WriteAll(bytes.data(), bytes.size()))
    Fail();
}

void TAttachmentFile::Flush() {
  if (!pending_.empty() && !file_.WriteAll(pending_.data(), pending_.size())) Fail();
  pending_.clear();
}

void TAttachmentFile::Close() {
  if (!file_.IsOpen()) return;
  Flush();
  std::string().swap(pending_);
  // Closing can report a write error that the writes did not, so its result counts as well.
  if (!file_.Close()) Fail();
}

TAttachmentFile::~TAttachmentFile() {
  // Closed first: Windows removes no file that is still open without shared deletion, and
  // a request that failed while writing leaves it open.
  file_.Close();
  if (!path_.empty()) RemoveFile(path_);
}

TAttachmentContent::TAttachmentContent(std::shared_ptr<const TAttachmentFile> file)
    : file_(std::move(file)) {}

std::size_t TAttachmentContent::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  const std::uint64_t size = file_->Size();
  if (offset >= size || count == 0) return 0;
  // With a size of 100 and an offset of 90, a request for 64 bytes is cut to 10. The check above
  // keeps the subtraction from wrapping.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  if (!open_.IsOpen()) {
    if (FileError error = OpenForReadingNoFollow(file_->Path(), open_); error.Failed())
      throw EReadError(error.Text());
  }
  std::size_t done = 0;
  while (done < count) {
    const long n = open_.ReadAt(offset + done, out + done, count - done);
    // Zero bytes before the expected end means the file is shorter than its recorded size; without
    // this throw the loop would never finish.
    if (n <= 0) throw EReadError(n < 0 ? FileError::FromErrno().Text() : std::string("Stream read error"));
    done += static_cast<std::size_t>(n);
  }
  // Frees the handle once the end is reached; a later read opens the file again.
  if (offset + done >= size) open_.Close();
  return done;
}

void TAttachmentContent::Produce(const XmlSink& sink) const {
  char buffer[kXmlPieceSize];
  for (std::uint64_t offset = 0; offset < Size();) {
    const std::size_t n = ReadAt(offset, buffer, sizeof buffer);
    // The next piece overwrites the buffer, so the sink must finish with the bytes before it
    // returns.
    sink(std::string_view(buffer, n));
    offset += n;
  }
}

}  // namespace norvo
