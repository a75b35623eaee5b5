// Base64 for the end-to-end tests, independent of the service's own converter so that a
// fault there cannot hide itself.
#pragma once

#include <string>
#include <string_view>

namespace norvo::e2e {

std::string EncodeBase64(std::string_view bytes);
// Decodes, skipping carriage returns, line feeds and blanks; throws std::runtime_error on
// any other character outside the alphabet.
std::string DecodeBase64(std::string_view text);

}  // namespace norvo::e2e
