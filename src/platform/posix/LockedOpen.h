// The flock-based opens that the POSIX file operations share.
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

}  // namespace norvo
