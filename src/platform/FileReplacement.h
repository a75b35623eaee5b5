// FileReplacement: gives a file new content in one step. The bytes go to a temporary
// file beside the target, which is flushed and then renamed over it, so a reader sees the
// old content or the new, never a mix, and a failure part-way (disk full) leaves the old
// content and no temporary file behind. Where the file system allows, the temporary file
// has no name while it is written (O_TMPFILE) and gets one only at Commit, so even a
// process killed part-way leaves nothing behind. An existing target stays locked (ExclusiveOpen.h)
// from Begin until the object is destroyed, across the rename.
//
// Existing targets that may not be replaced, with the errno reported: a directory
// (EISDIR); anything that is not a regular file, a dangling symlink included (EACCES);
// a hidden file, whose name starts with "." (EACCES); a file without any write
// permission bit (EACCES). A symlink to a regular file replaces the file it points to.
// The new content keeps the target's permission bits and, where allowed, its owner and
// group; a new file gets 0666 less the umask.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ErrorText.h"
#include "platform/FileConfinement.h"
#include "platform/FileHandle.h"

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
  // EACCES.
  FileError Begin(const std::string& path);

  // Appends to the new content; false (errno set) when a write fails.
  bool Write(const void* data, std::size_t count) noexcept;

  // Flushes the data to disk, applies the target's permissions and renames the new
  // content over the target; false (errno set) when any step fails. A new file gets its
  // name only while nobody else has created it: a file created by another process since
  // Begin is first taken and checked as Begin takes an existing target, and when that
  // fails (in use, a directory...) Commit fails with `claim` set to the reason.
  bool Commit(FileError& claim);

private:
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
  FileHandle tempFolder_;     // confined: the folder of the temporary file
  std::string tempDir_;       // folder (unconfined) and name stem of the temporary file
  std::string tempStem_;
  bool committed_ = false;
  std::uint64_t written_ = 0;        // bytes of new content so far
  std::uint64_t writebackFrom_ = 0;  // where the disk has not been asked to write yet
};

}  // namespace norvo
