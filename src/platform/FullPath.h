// Absolute paths as clients see them in messages and as the file operations use them:
// "/" and "\" both separate components, "." and ".." are resolved as text (symlinks are
// not looked at), and the result is written with the system's separator: "/" on POSIX
// systems; on Windows GetFullPathNameW does the work and writes "\" ("C:\data\a.txt").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvo {

bool IsPathSeparator(char c) noexcept;

// Position of the last "/" or "\" in `path`, or npos.
std::size_t LastPathSeparator(std::string_view path) noexcept;

// `path` made absolute against the working directory, or against the root folder while
// the request is confined to one (FileConfinement.h). An empty path stays empty; a
// trailing separator is kept unless the path ends in "." or "..".
std::string ExpandFileName(std::string_view path);

// The path a message shows for the client's path `sent` whose expansion is `expanded`:
// the expansion, unless the request is confined and it lies outside the root; then the
// text the client sent (with the system's separators), so that a message never names a place
// outside the root that the client did not name itself.
std::string PathInMessage(std::string_view expanded, std::string_view sent);

// The same, as text, against a given absolute directory written with "/" (the working
// directory above, on POSIX systems).
std::string ExpandFileName(std::string_view path, std::string_view base);

// False for text that no file name can hold (an embedded NUL byte).
bool IsValidPathText(std::string_view path) noexcept;

}  // namespace norvo
