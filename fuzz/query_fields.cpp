// Fuzz target: the query text of a CGI request (QUERY_STRING) decoded into query fields,
// the way the WSDL publisher asks for them. The input is the query text. Checked:
//   - a decoding failure is raised once; the fields decoded before it stay, and asking
//     again returns them without failing;
//   - the request's list equals splitting the text directly;
//   - every decoded entry, written back fully percent-encoded, decodes to itself;
//   - looking a name up gives the first entry of that name (ASCII letters in any case).
// The same text also goes through the request's other header forms, integer and HTTP date;
// a date that reads must read again from its written form.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/CGIRequest.h"
#include "host/HttpDate.h"
#include "host/QueryFields.h"
#include "platform/Exception.h"

using namespace norvo;
using namespace norvo::fuzz;

namespace {

std::string PercentEncoded(const std::string& entry) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : entry) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void CheckQueryFields(std::string_view query) {
  TStringInput noBody("");
  TCGIRequest request(TCGIEnvironment{{"QUERY_STRING", std::string(query)}}, noBody);
  bool failed = false;
  try {
    request.QueryFields();
  } catch (const Exception&) {
    failed = true;
  }
  // The second request for the fields never fails.
  const TQueryFields& fields = request.QueryFields();

  TQueryFields direct;
  bool directFailed = false;
  try {
    ExtractQueryFields(query, direct);
  } catch (const Exception&) {
    directFailed = true;
  }
  FUZZ_CHECK(failed == directFailed && fields.Entries() == direct.Entries(),
             "request and direct split differ for '%s'", Printable(query).c_str());

  std::string encoded;
  for (const std::string& entry : fields.Entries()) {
    // An entry of the original text is never empty; one that decodes to nothing (there is
    // none: every byte of a field gives one or more bytes) would vanish here.
    FUZZ_CHECK(!entry.empty(), "empty entry from '%s'", Printable(query).c_str());
    if (!encoded.empty()) encoded += '&';
    encoded += PercentEncoded(entry);
  }
  TQueryFields again;
  ExtractQueryFields(encoded, again);  // well formed: must not fail
  FUZZ_CHECK(again.Entries() == fields.Entries(), "entries of '%s' do not survive encoding",
             Printable(query).c_str());

  for (const std::string& entry : fields.Entries()) {
    const std::string name = entry.substr(0, entry.find('='));
    std::string expected;
    for (const std::string& e : fields.Entries()) {
      const size_t eq = e.find('=');
      if (SameAsciiText(std::string_view(e).substr(0, eq), name)) {
        expected = eq == std::string::npos ? std::string() : e.substr(eq + 1);
        break;
      }
    }
    FUZZ_CHECK(fields.Value(name) == expected, "lookup of '%s' differs", Printable(name).c_str());
  }
}

void CheckHeaderForms(std::string_view text) {
  const int64_t value = IntegerFieldValue(text);
  FUZZ_CHECK(!text.empty() || value == -1, "empty text read as %lld", static_cast<long long>(value));

  TDateTime date;
  if (!TryParseHttpDate(text, date)) return;
  const std::string written = FormatHttpDate(date);
  TDateTime again;
  FUZZ_CHECK(TryParseHttpDate(written, again), "'%s' written as '%s', which does not read",
             Printable(text).c_str(), written.c_str());
  FUZZ_CHECK(again == date, "'%s' written as '%s' reads back differently", Printable(text).c_str(),
             written.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  CheckQueryFields(text);
  CheckHeaderForms(text);
  return 0;
}
