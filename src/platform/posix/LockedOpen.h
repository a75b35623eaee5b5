// The flock-based opens that the POSIX file operations share.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/ErrorText.h"
#include "platform/FileHandle.h"

namespace norvo {

// Takes the exclusive lock on an open file; FileError::InUse() when another holds it.
FileError LockExclusive(const FileHandle& file) noexcept;

// Drops the lock, then closes the file. A FUSE file system (GlusterFS) releases a lock
// that is dropped by the close only after close(2) has returned, so the next request,
// on this machine or another, could still find the file in use; an explicit unlock is
// done when the call returns.
void UnlockAndClose(FileHandle& file) noexcept;

// Reads through the folder of the absolute `path`, as a listing does, within the current
// confinement: a distributed file system's client (GlusterFS) then learns what each name
// in it leads to now, instead of what it kept from before another machine replaced the
// file. False when the folder cannot be read.
bool RefreshName(const std::string& path);

// stat(2) of the absolute `path` within the current confinement, following links; a
// stale name (ESTALE) is refreshed and tried again a few times. -1 with errno set when it
// fails.
int StatRefreshing(const std::string& path, struct stat& st);

// Opens the existing file at `path` with open(2) `flags` (O_CLOEXEC is added) within
// the current confinement (FileConfinement.h) and locks it. When the path was switched
// to another file meanwhile, opens again, so the lock is on the file the path names.
// When the open or the lock fails with ESTALE, or ENOENT, the name is refreshed
// (RefreshName) and tried again, at most as often as a switched path and after growing
// pauses (about 1.3 s in all, the time GlusterFS's client may keep a stale name); ENOENT
// from the open only once and at once, so a missing file is answered after one refresh.
// The ordinary path makes no call for this.
// `status`, when given, receives the locked file's fstat.
FileError OpenLocked(const std::string& path, int flags, FileHandle& out,
                     struct stat* status = nullptr);

}  // namespace norvo
