// Exclusive access between processes: a file is held so that a second process that wants
// the same file is told it is in use instead of waiting. On Windows that is the share mode
// 0 of CreateFileW; on POSIX systems a non-blocking exclusive flock held for as long as an
// operation works on the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ErrorText.h"
#include "platform/FileHandle.h"

namespace norvo {

// Opens an existing file for reading, held exclusively, within the current confinement
// (FileConfinement.h); a directory fails (EISDIR; on Windows access denied). Opening does
// not block on a fifo. `size`, when given, receives the size of the file as held, or
// nullopt when it cannot be told.
FileError OpenExclusiveForRead(const std::string& path, FileHandle& out,
                               std::optional<std::uint64_t>* size = nullptr);

}  // namespace norvo
