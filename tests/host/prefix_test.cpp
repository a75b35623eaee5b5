// Every prefix of tricky inputs through the request-side parsers: each either succeeds or
// raises its own exception class, never anything else and never a crash.
#include <gtest/gtest.h>

#include "host/HttpDate.h"
#include "host/PathMask.h"
#include "host/QueryFields.h"
#include "host/WebExceptions.h"

using namespace norvo;

namespace {

const char* const kQueries[] = {
    "intf=INorvoTransfer&types=1", "a=b%20c+d%%e%4", "q=\"x&y\r\nz\"&%zz", "\r\n&%%%", "%4%41%",
};
const char* const kMasks[] = {"/[!a-c]x*?[-][a-]", "[z-a]\\soap*", "/[!]", "/a[bc-d-e]"};
const char* const kDates[] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                              "Sun Nov  6 08:49:37 1994"};

}  // namespace

TEST(Prefixes, QueryDecodingFailsOnlyWithItsOwnClasses) {
  for (std::string_view q : kQueries)
    for (size_t n = 0; n <= q.size(); ++n) {
      TQueryFields f;
      try {
        ExtractQueryFields(q.substr(0, n), f);
      } catch (const EWebRequestError&) {
      } catch (const EConvertError&) {
      }
    }
}

TEST(Prefixes, MaskCompilingFailsOnlyWithEMaskException) {
  for (std::string_view m : kMasks)
    for (size_t n = 0; n <= m.size(); ++n) {
      TPathMask mask{std::string(m.substr(0, n))};
      try {
        mask.Matches("/soap/x");
        mask.Matches("");
      } catch (const EMaskException&) {
      }
    }
}

TEST(Prefixes, OnlyWholeHttpDatesParse) {
  for (std::string_view d : kDates) {
    for (size_t n = 0; n < d.size(); ++n) {
      TDateTime v;
      // A cut inside the time or year never parses; cutting " GMT" may.
      const bool ok = TryParseHttpDate(d.substr(0, n), v);
      if (ok) {
        EXPECT_EQ(d.substr(n).find_first_not_of(" GMT"), std::string_view::npos) << d.substr(0, n);
      }
    }
    TDateTime v;
    EXPECT_TRUE(TryParseHttpDate(d, v)) << d;
  }
}
