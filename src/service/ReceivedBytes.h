// TReceivedBytes: a byte-array argument decoded while the request was still arriving, held
// in a file instead of memory. When the file it is for was known in time, the bytes go
// straight into the unnamed temporary file that will replace it (FileReplacement), so
// that committing moves no bytes; otherwise into an unnamed spare file in the temporary
// folder, copied over when the operation runs. Nothing is named before the operation
// commits, so a request that fails, or a process that is killed, leaves nothing behind.
// Bytes that arrived as an attachment are read from the attachment's own file.
// Failures met while the bytes arrive (the target cannot be created, a write fails) are
// kept, to be raised where the operation would raise them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ErrorText.h"
#include "platform/FileHandle.h"
#include "platform/FileReplacement.h"

namespace norvo {

class TReceivedBytes {
public:
  TReceivedBytes(const TReceivedBytes&) = delete;
  TReceivedBytes& operator=(const TReceivedBytes&) = delete;
  ~TReceivedBytes();

  // Bytes for the file at the absolute `path`: its replacement begins now (locking an
  // existing file), a failure is kept.
  static std::shared_ptr<TReceivedBytes> ForTarget(const std::string& path);
  // Bytes whose target is not known yet: an unnamed file in `directory`.
  static std::shared_ptr<TReceivedBytes> Spare(const std::string& directory);
  // Whether spare bytes can be held in `directory` now: an unnamed file can be made there.
  static bool SparePossible(const std::string& directory);
  // Bytes that already stand in the file at `path` (an attachment of the request), read
  // from it like spare bytes; the file is opened now and left unchanged. A file that
  // cannot be opened gives bytes whose writing failed.
  static std::shared_ptr<TReceivedBytes> InFile(const std::string& path);

  // Appends; after the first failure, bytes are only counted.
  void Write(const void* data, std::size_t count) noexcept;
  std::uint64_t Size() const noexcept { return size_; }

  // Empty for spare bytes.
  const std::string& TargetPath() const noexcept { return targetPath_; }
  // Why the target could not be taken (ForTarget only).
  const FileError& BeginError() const noexcept { return beginError_; }
  bool WriteFailed() const noexcept { return writeFailed_; }
  // The replacement the bytes went into (ForTarget, no failure), handed over once.
  std::unique_ptr<FileReplacement> TakeReplacement() noexcept { return std::move(replacement_); }
  // Copies spare bytes into `file`; false (the system's error set) when a read or write
  // fails.
  bool CopyTo(FileReplacement& file) noexcept;
  // All bytes in memory, for a caller that needs them so.
  bool ReadAll(std::string& bytes);

private:
  TReceivedBytes() = default;

  std::string targetPath_;
  FileError beginError_;
  std::unique_ptr<FileReplacement> replacement_;
  FileHandle spare_;
  std::uint64_t size_ = 0;
  bool writeFailed_ = false;
};

}  // namespace norvo
