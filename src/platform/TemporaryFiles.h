// Files that live only while a request is served: unnamed files for bytes on their way,
// and privately created files in the temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorText.h"
#include "platform/FileHandle.h"

namespace norvo {

// The system's folder for temporary files: $TMPDIR when set and not empty, else "/tmp"
// (GetTempPathW on Windows, without its final separator).
std::string SystemTemporaryDirectory();

// A new file in `directory` ("" for the working directory) that nobody else can open and
// that disappears when it is closed, also when the process is killed: O_TMPFILE, or a
// name removed at once; on Windows a hidden file opened with FILE_FLAG_DELETE_ON_CLOSE.
// Not open when it cannot be made.
FileHandle OpenUnnamedFile(const std::string& directory);

// Creates the file `path` for writing, only if no file of that name exists, without
// following a symbolic link, readable by its owner only (mode 0600; on Windows the
// folder's permissions apply). `nameTaken` tells whether it failed because the name exists.
FileHandle CreatePrivateFile(const std::string& path, bool& nameTaken);

// Opens the file `path` for reading without following a symbolic link in its last
// component. With `regularSize`, only a regular file is accepted and its size is stored.
FileError OpenForReadingNoFollow(const std::string& path, FileHandle& out,
                                 std::uint64_t* regularSize = nullptr);

// Removes the file `path`; false when it cannot.
bool RemoveFile(const std::string& path) noexcept;

}  // namespace norvo
