// Escaping of character data for the XML writer. The output is always well-formed:
// bytes that are not valid UTF-8, and characters that XML 1.0 does not allow, become "?".
#pragma once

#include <string>
#include <string_view>

namespace norvo {

// Element content: "&", "<", ">" as entities, CR as "&#13;" so that it survives parsing.
void AppendEscapedText(std::string& out, std::string_view text);
// Length of the leading part of `text` that AppendEscapedText copies unchanged; escaping
// may start there, what comes before it is the same either way.
std::size_t PlainTextLength(std::string_view text) noexcept;
// Attribute value in double quotes: "&", "<", '"' as entities; TAB, LF, CR as character
// references so that attribute-value normalisation keeps them.
void AppendEscapedAttribute(std::string& out, std::string_view value);
// CDATA, comment and processing-instruction content: only the "?" replacements.
void AppendSanitized(std::string& out, std::string_view text);

std::string EscapeText(std::string_view text);
std::string EscapeAttribute(std::string_view value);

}  // namespace norvo
