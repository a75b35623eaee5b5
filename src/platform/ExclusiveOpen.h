// Exclusive access between processes: a file is held with a non-blocking exclusive flock
// for as long as an operation works on it, so a second process that wants the same file
// is told it is in use instead of waiting.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/ErrorText.h"
#include "platform/FileHandle.h"

namespace norvo {

// Takes the exclusive lock on an open file; FileError::InUse() when another holds it.
FileError LockExclusive(const FileHandle& file) noexcept;

// Opens the existing file at `path` with open(2) `flags` (O_CLOEXEC is added) within
// the current confinement (FileConfinement.h) and locks it. When the path was switched
// to another file meanwhile, opens again, so the lock is on the file the path names.
// `status`, when given, receives the locked file's fstat.
FileError OpenLocked(const std::string& path, int flags, FileHandle& out,
                     struct stat* status = nullptr);

// Opens an existing file for reading, locked; a directory fails with EISDIR. Opening does
// not block on a fifo. `status`, when given, receives the file's fstat taken under the lock.
FileError OpenExclusiveForRead(const std::string& path, FileHandle& out,
                               struct stat* status = nullptr);

}  // namespace norvo
