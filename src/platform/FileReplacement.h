// FileReplacement: gives a file new content in one step. The bytes go to a temporary
// file beside the target, which is flushed and then renamed over it, so a reader sees the
// old content or the new, never a mix, and a failure part-way (disk full) leaves the old
// content and no temporary file behind.
//
// On POSIX systems: where the file system allows, the temporary file has no name while it
// is written (O_TMPFILE) and gets one only at Commit, so even a process killed part-way
// leaves nothing behind; a named one is removed by a stop signal where that is enabled
// (posix/RemovalOnSignal.h). An existing target stays locked (ExclusiveOpen.h) from Begin
// until the object is destroyed, across the rename. Existing targets that may not be
// replaced, with the errno reported: a directory (EISDIR); anything that is not a regular
// file, a dangling symlink included (EACCES); a hidden file, whose name starts with "."
// (EACCES); a file without any write permission bit (EACCES). A symlink to a regular file
// replaces the file it points to. The new content keeps the target's permission bits and,
// where allowed, its owner and group; a new file gets 0666 less the umask.
//
// On Windows: an existing target is opened with share mode 0 at Begin and held until
// Commit, where it is replaced by ReplaceFileW (which keeps its attributes and security)
// or, for a new file, named by MoveFileExW with MOVEFILE_WRITE_THROUGH, after
// FlushFileBuffers. The temporary file is hidden and marked for deletion while it is
// written, so a process killed part-way leaves nothing behind either. Targets that may not
// be replaced: a directory, a read-only, hidden or system file, and a reparse point
// (ERROR_ACCESS_DENIED).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ErrorText.h"
#include "platform/FileConfinement.h"
#include "platform/FileHandle.h"

#ifdef _WIN32
#include <string>
#else
#include <sys/stat.h>

#include "platform/posix/RemovalOnSignal.h"
#endif

namespace norvo {

class FileReplacement {
public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes the temporary file unless committed, then releases the lock.
  ~FileReplacement();

  // Checks and locks the target at the absolute `path` and creates the temporary file,
  // within the current confinement (FileConfinement.h); a read-only one refuses with
  // EACCES (ERROR_ACCESS_DENIED on Windows).
  FileError Begin(const std::string& path);

  // Appends to the new content; false (the system's error set) when a write fails.
  bool Write(const void* data, std::size_t count) noexcept;

  // Flushes the data to disk, applies the target's permissions and renames the new
  // content over the target; false (the system's error set) when any step fails. A new
  // file gets its name only while nobody else has created it: a file created by another
  // process since Begin is first taken and checked as Begin takes an existing target, and
  // when that fails (in use, a directory...) Commit fails with `claim` set to the reason.
  bool Commit(FileError& claim);

private:
#ifdef _WIN32
  FileError CheckTarget();
  FileError CreateTemporary();
  bool KeepTemporary() noexcept;
  bool Replace(FileError& claim);
  void Discard() noexcept;

  std::wstring target_;    // absolute
  std::wstring tempPath_;  // absolute, beside the target; empty before it exists
  FileHandle held_;        // the existing target, unshared
  FileHandle folder_;      // confined: the target's folder, held so it cannot be renamed
  FileHandle temp_;
  bool marked_ = false;  // temp_ is marked for deletion when it closes
  bool committed_ = false;
#else
  FileError CheckTarget(const std::string& path);
  FileError LocateDestination();
  int TempDir() const noexcept;  // the folder tempPath_ is relative to
  FileError CreateTemporary();
  // These three build names, which can fail for memory: not noexcept.
  bool NameTemporary(int dir, const std::string& name);
  bool NameTemporaryBesideTarget();
  bool PlaceNewFile();
  bool ApplyTargetAttributes() noexcept;
  bool Committed() noexcept;

  std::string path_;         // as given to Begin
  FileHandle target_;        // the locked existing file; closed last
  struct stat targetStat_ {};
  std::string destination_;  // the name the new content gets
  FileConfinement::NameAt destinationAt_;  // the same, for the *at calls
  FileHandle temp_;
  std::string tempPath_;      // empty while the temporary file has no name
  RemovalOnSignal removal_;   // of tempPath_, while it names the temporary file
  FileHandle tempFolder_;     // confined: the folder of the temporary file
  std::string tempDir_;       // folder (unconfined) and name stem of the temporary file
  std::string tempStem_;
  bool committed_ = false;
  std::uint64_t written_ = 0;        // bytes of new content so far
  std::uint64_t writebackFrom_ = 0;  // where the disk has not been asked to write yet
#endif
};

}  // namespace norvo
