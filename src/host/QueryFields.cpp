// Query text to decoded name=value entries (application/x-www-form-urlencoded with the
// "%%" escape for a literal percent sign).
#include "host/QueryFields.h"

#include "host/WebExceptions.h"
#include "platform/Text.h"

namespace norvo {

namespace {

// Cuts query text into fields, decodes each one and stores it as a single name=value string.
// ExtractQueryFields finds the separators in the raw text before it calls DecodeQueryField, so an
// encoded "%26" stays data and does not split a field. TQueryFields::Value looks for the "=" only
// when a name is asked for.
int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TQueryFields::Value(std::string_view name) const {
  for (const std::string& e : entries_) {
    const size_t eq = e.find('=');
    // Without a "=", eq is npos and the entire entry serves as the name.
    const std::string_view entryName = std::string_view(e).substr(0, eq);
    if (SameText(entryName, name)) return eq == std::string::npos ? std::string() : e.substr(eq + 1);
  }
  return {};
}

std::string DecodeQueryField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 1 < field.size() && field[i + 1] == '%') {
      // This case must precede the length check: in "100%%" only one character follows the first
      // "%", which would otherwise raise EWebRequestError.
      out += '%';
      ++i;
    } else if (i + 2 >= field.size()) {
      throw EWebRequestError("Error decoding URL style (%XX) encoded string at position " +
                             std::to_string(i + 1));
    } else {
      const int hi = HexValue(field[i + 1]);
      const int lo = HexValue(field[i + 2]);
      if (hi < 0 || lo < 0)
        throw EConvertError("Invalid URL encoded character (" + std::string(field.substr(i, 3)) +
                            ") at position " + std::to_string(i + 1));
      // "%4A" gives 4 * 16 + 10 = 74, the letter "J". The loop's own increment then passes the
      // last of the three characters.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

void ExtractQueryFields(std::string_view query, TQueryFields& fields) {
  size_t i = 0;
  const size_t n = query.size();
  while (i < n) {
    while (i < n && (query[i] == '\r' || query[i] == '\n')) ++i;
    const size_t start = i;
    bool quoted = false;
    while (i < n) {
      const char c = query[i];
      if (c == '"') {
        // A quote that is never closed makes the field run to the end of the query, separators
        // included.
        quoted = !quoted;
      } else if (!quoted && (c == '&' || c == '\r' || c == '\n')) {
        break;
      }
      ++i;
    }
    // Here i equals start for an empty field, so "a=1&&b=2" adds two entries.
    if (i > start) fields.Add(DecodeQueryField(query.substr(start, i - start)));
    if (i < n && query[i] == '&') ++i;
  }
}

}  // namespace norvo
