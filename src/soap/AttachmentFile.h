// Files that hold the attachments of a multipart request while the request is served.
// They are created safely in the temporary directory and removed when the request ends:
// no operation takes attachments, and files left behind would let any client fill the
// server's disk.
#pragma once

#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace norvo {

// No attachment file could be created or written.
NORVO_DECLARE_EXCEPTION(ESOAPAttachmentError, Exception);

// $TMPDIR when set and not empty, else "/tmp".
std::string TemporaryDirectory();

class TAttachmentFile {
public:
  // Writes `bytes` to a new file in `directory` named kAttachmentFilePrefix followed by
  // the smallest number, from 0 up, that names no file there; created with O_EXCL and
  // O_NOFOLLOW, mode 0600. ESOAPAttachmentError "No access to temporary file" on failure.
  TAttachmentFile(std::string_view bytes, const std::string& directory = TemporaryDirectory());
  // The same, for one of several files made in a row: the search starts at `nextNumber`,
  // which is left just past the number taken. The numbers below it were taken when they
  // were tried, so a request with many parts probes each number once, not once per part.
  TAttachmentFile(std::string_view bytes, const std::string& directory, int& nextNumber);
  // Removes the file.
  ~TAttachmentFile();
  TAttachmentFile(TAttachmentFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  TAttachmentFile& operator=(TAttachmentFile&&) = delete;
  TAttachmentFile(const TAttachmentFile&) = delete;
  TAttachmentFile& operator=(const TAttachmentFile&) = delete;

  const std::string& Path() const noexcept { return path_; }

private:
  void Create(std::string_view bytes, const std::string& directory, int& nextNumber);

  std::string path_;
};

inline constexpr char kAttachmentFilePrefix[] = "NorvoAttachment";

}  // namespace norvo
