// The administration file beside the executable, read as it is on every request that
// needs it (it may change while a FastCGI process lives); never created or written.
#pragma once

#include <optional>
#include <string>

namespace norvo {

// The file's bytes; nullopt when there is no such file. EFOpenError "Cannot open file
// "%s". %s" when it exists but cannot be read.
std::optional<std::string> ReadAdminFile(const std::string& path);

}  // namespace norvo
