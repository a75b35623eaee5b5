// Files that hold the attachments of a multipart request while the request is served.
// They are created safely in the temporary directory and removed when the request ends:
// files left behind would let any client fill the server's disk. An attachment's bytes
// are written as they arrive and read back from the file wherever they are used, so none
// is ever held whole in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/FileHandle.h"
#include "xml/XmlTextProducer.h"

namespace norvo {

// No attachment file could be created or written.
NORVO_DECLARE_EXCEPTION(ESOAPAttachmentError, Exception);

// The system's folder for temporary files: $TMPDIR when set and not empty, else "/tmp"
// (on Windows the one GetTempPathW names).
std::string TemporaryDirectory();

class TAttachmentFile {
public:
  // Writes `bytes` to a new file in `directory` named kAttachmentFilePrefix followed by
  // the smallest number, from 0 up, that names no file there; created only if new, without
  // following links, private to the owner (CreatePrivateFile). ESOAPAttachmentError "No
  // access to temporary file" on failure.
  TAttachmentFile(std::string_view bytes, const std::string& directory = TemporaryDirectory());
  // The same, for one of several files made in a row: the search starts at `nextNumber`,
  // which is left just past the number taken. The numbers below it were taken when they
  // were tried, so a request with many parts probes each number once, not once per part.
  TAttachmentFile(std::string_view bytes, const std::string& directory, int& nextNumber);
  // An empty file made the same way, open for Append() until Close(): for bytes that
  // arrive in pieces.
  TAttachmentFile(const std::string& directory, int& nextNumber);
  // Removes the file.
  ~TAttachmentFile();
  TAttachmentFile(TAttachmentFile&& other) noexcept
      : path_(std::move(other.path_)), file_(std::move(other.file_)),
        pending_(std::move(other.pending_)), size_(other.size_) {
    other.path_.clear();
  }
  TAttachmentFile& operator=(TAttachmentFile&&) = delete;
  TAttachmentFile(const TAttachmentFile&) = delete;
  TAttachmentFile& operator=(const TAttachmentFile&) = delete;

  // Appends to a file still open; "No access to temporary file" when a write fails (the
  // file is then removed at once). Small pieces are gathered before they are written.
  void Append(std::string_view bytes);
  // Writes what is gathered and ends the writing: a request with many parts holds one
  // open file at a time.
  void Close();

  const std::string& Path() const noexcept { return path_; }
  std::uint64_t Size() const noexcept { return size_; }

private:
  void Create(const std::string& directory, int& nextNumber);
  void Flush();
  [[noreturn]] void Fail();

  std::string path_;
  FileHandle file_;
  std::string pending_;  // appended, not yet written
  std::uint64_t size_ = 0;
};

// An attachment's bytes as a piece of a reply, read from its file while the reply is sent.
// The file is opened when the first byte is wanted and closed after the last, so a reply
// that repeats many attachments holds one open at a time; it stays in place as long as the
// reply holds it. A file that cannot be read back raises EReadError: the reply can no
// longer be completed.
class TAttachmentContent final : public XmlPullTextProducer {
public:
  explicit TAttachmentContent(std::shared_ptr<const TAttachmentFile> file);

  std::uint64_t Size() const override { return file_->Size(); }
  void Produce(const XmlSink& sink) const override;
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

private:
  std::shared_ptr<const TAttachmentFile> file_;
  mutable FileHandle open_;
};

inline constexpr char kAttachmentFilePrefix[] = "NorvoAttachment";

}  // namespace norvo
