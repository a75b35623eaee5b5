// Field table, integer and date rules, and lazy query fields of a request.
#include "host/WebRequest.h"

#include <iterator>
#include <limits>

#include "host/HttpDate.h"
#include "platform/Text.h"

namespace norvo {

namespace {

using enum TRequestField;
constexpr auto kText = TRequestFieldKind::Text;
constexpr auto kInteger = TRequestFieldKind::Integer;
constexpr auto kDate = TRequestFieldKind::Date;
constexpr auto kBody = TRequestFieldKind::Body;

// Indexed by TRequestField.
constexpr TRequestFieldInfo kFields[] = {
    {Method, "REQUEST_METHOD", kText},
    {ProtocolVersion, "SERVER_PROTOCOL", kText},
    {URL, "URL", kText},
    {Query, "QUERY_STRING", kText},
    {PathInfo, "PATH_INFO", kText},
    {PathTranslated, "PATH_TRANSLATED", kText},
    {CacheControl, "HTTP_CACHE_CONTROL", kText},
    {Date, "HTTP_DATE", kDate},
    {Accept, "HTTP_ACCEPT", kText},
    {From, "HTTP_FROM", kText},
    {Host, "HTTP_HOST", kText},
    {IfModifiedSince, "HTTP_IF_MODIFIED_SINCE", kDate},
    {Referer, "HTTP_REFERER", kText},
    {UserAgent, "HTTP_USER_AGENT", kText},
    {ContentEncoding, "HTTP_CONTENT_ENCODING", kText},
    {ContentType, "HTTP_CONTENT_TYPE", kText},
    {ContentLength, "HTTP_CONTENT_LENGTH", kInteger},
    {ContentVersion, "HTTP_CONTENT_VERSION", kText},
    {DerivedFrom, "HTTP_DERIVED_FROM", kText},
    {Expires, "HTTP_EXPIRES", kDate},
    {Title, "HTTP_TITLE", kText},
    {RemoteAddr, "REMOTE_ADDR", kText},
    {RemoteHost, "REMOTE_HOST", kText},
    {ScriptName, "SCRIPT_NAME", kText},
    {ServerPort, "SERVER_PORT", kInteger},
    {Content, "", kBody},
    {Connection, "HTTP_CONNECTION", kText},
    {Cookie, "HTTP_COOKIE", kText},
    {Authorization, "HTTP_AUTHORIZATION", kText},
};

// Checked at compile time, because RequestFieldInfo indexes the table without searching. Row i
// must hold the enumerator of value i, so Host, value 10, must be the eleventh row. The size test
// catches rows missing at the end; it relies on Authorization being the last enumerator, so a
// field added after it must take its place here.
constexpr bool RowsInFieldOrder() {
  for (size_t i = 0; i < std::size(kFields); ++i)
    if (static_cast<size_t>(kFields[i].field) != i) return false;
  return std::size(kFields) == static_cast<size_t>(Authorization) + 1;
}
static_assert(RowsInFieldOrder());

}  // namespace

// No range check: the argument must be one of the declared enumerators.
const TRequestFieldInfo& RequestFieldInfo(TRequestField field) noexcept {
  return kFields[static_cast<size_t>(field)];
}

// "HTTP_HOST" becomes "HOST", and "REMOTE_ADDR" becomes "HTTP_REMOTE_ADDR".
std::string ToggledHttpName(std::string_view name) {
  if (StartsWithText(name, "HTTP_")) return std::string(name.substr(5));
  return "HTTP_" + std::string(name);
}

// "+80" gives 80, while "12a" and " 12" give -1, since neither trailing text nor blanks are
// skipped. The text "-1" gives -1 too, so a caller cannot tell it from a malformed value.
int64_t IntegerFieldValue(std::string_view text) noexcept {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Reached by empty text and by a lone sign, which would otherwise come out as 0.
  if (i == text.size()) return -1;
  uint64_t value = 0;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return -1;
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

int64_t TWebRequest::GetIntegerVariable(TRequestField field) const {
  return IntegerFieldValue(GetStringVariable(field));
}

// The -1 for a missing date is the same value that TWebResponse uses for no date.
TDateTime TWebRequest::GetDateVariable(TRequestField field) const {
  const std::string text = GetStringVariable(field);
  TDateTime value;
  if (text.empty() || !TryParseHttpDate(text, value)) return -1;
  return value;
}

const TQueryFields& TWebRequest::QueryFields() {
  if (!queryFields_) {
    // The list is put in place before decoding starts. If decoding throws, the optional is already
    // filled, so the next call skips this block and returns the entries gathered so far instead of
    // failing again.
    queryFields_.emplace();
    ExtractQueryFields(Query(), *queryFields_);  // a failure leaves the partial list
  }
  return *queryFields_;
}

// This default holds the whole body in memory as one string; a concrete request can override it to
// read piece by piece.
std::unique_ptr<TInputSource> TWebRequest::TakeContentSource() {
  return std::make_unique<TStringInput>(TakeContent());
}

}  // namespace norvo
