// Character references for text placed into an HTML page.
#pragma once

#include <string>
#include <string_view>

namespace norvo {

// Replaces "&", "<", ">" and the double quotation mark by their character references.
std::string HtmlEscape(std::string_view text);

}  // namespace norvo
