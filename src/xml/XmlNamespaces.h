// Namespaces that XML itself reserves.
#pragma once

#include <string_view>

namespace norvo {

// The namespace of xmlns and xmlns:p declaration attributes.
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// The namespace bound to the prefix "xml".
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

}  // namespace norvo
