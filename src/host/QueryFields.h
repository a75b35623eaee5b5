// Query fields: the name=value entries of a URL-encoded query text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvo {

class TQueryFields {
public:
  // The text after the first "=" of the first entry whose name equals `name` without
  // regard to ASCII letter case; empty when there is none.
  std::string Value(std::string_view name) const;
  const std::vector<std::string>& Entries() const noexcept { return entries_; }
  size_t Count() const noexcept { return entries_.size(); }
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }

private:
  std::vector<std::string> entries_;
};

// Decodes one field: "+" to a space, "%%" to "%", "%" and two hex digits to that byte.
// A "%" with fewer than two characters after it raises EWebRequestError, one with two
// characters that are not both hex digits EConvertError; both name the 1-based position
// of the "%" in `field`.
std::string DecodeQueryField(std::string_view field);

// Splits `query` at "&" (and CR/LF; text inside double quotes stays together, quotes
// kept), decodes each non-empty field and appends it to `fields`. When a field fails to
// decode, the fields before it stay appended and the failure is raised.
void ExtractQueryFields(std::string_view query, TQueryFields& fields);

}  // namespace norvo
