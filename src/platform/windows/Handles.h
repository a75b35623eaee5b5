// The handle operations the Windows file layer shares: final paths, folders held open.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace norvo {

// The path the system resolves the open `handle` to (junctions and symbolic links
// followed), without the "\\?\" prefix; empty when it cannot be told.
std::wstring FinalPathOf(void* handle);

// Opens the folder `path` for listing, shared for reading and writing but not for
// deleting, so that it cannot be renamed or removed while it is held.
FileHandle OpenFolder(const std::wstring& path);

// The attribute flags of the open `handle`; INVALID_FILE_ATTRIBUTES when they cannot be read.
unsigned long AttributesOf(void* handle);

}  // namespace norvo
