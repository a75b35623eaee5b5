// Dates in HTTP headers: reading the date request fields and writing the expires and
// last-modified response headers. No zone conversion is made either way.
#pragma once

#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace norvo {

// Parses the three HTTP date forms (RFC 9110 5.6.7): "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". The weekday is
// optional and not checked. Returns false for anything else.
bool TryParseHttpDate(std::string_view text, TDateTime& out) noexcept;

// "Sun, 06 Nov 1994 08:49:37 GMT" from the value as it is (the value is not moved to GMT).
std::string FormatHttpDate(TDateTime value);

}  // namespace norvo
