// TMethodType: the HTTP method as the dispatch compares it.
#pragma once

#include <string_view>

namespace norvo {

enum class TMethodType { mtAny, mtGet, mtPut, mtPost, mtHead };
using enum TMethodType;

// "GET", "PUT", "POST", "HEAD" in any letter case; every other method is mtAny.
TMethodType MethodTypeFromText(std::string_view method) noexcept;

// The enumeration value for its name as stored in a description ("mtPost"), or false.
bool MethodTypeFromName(std::string_view name, TMethodType& out) noexcept;

}  // namespace norvo
