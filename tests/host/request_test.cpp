// CGI request: field lookup, integer and date rules, method type, body reading.
#include <gtest/gtest.h>

#include <cmath>

#include "host/CGIRequest.h"
#include "host/HttpDate.h"

using namespace norvo;

namespace {

// An input that must never be read.
class TForbiddenInput : public TInputSource {
public:
  // Records a failure without throwing, and the 0 it returns means end of input, so a reading loop
  // would still finish.
  size_t Read(char*, size_t) override {
    ADD_FAILURE() << "standard input was read";
    return 0;
  }
};

// Hands out its data in pieces of at most `piece` bytes, like a pipe.
class TTrickleInput : public TInputSource {
public:
  // The piece size must be above zero, since a read of 0 bytes would look like the end of the
  // data.
  TTrickleInput(std::string data, size_t piece) : data_(std::move(data)), piece_(piece) {}
  size_t Read(char* buffer, size_t count) override {
    // The smallest of three limits wins: the room offered, the piece size and what is left. Once
    // everything is handed out the last one is 0, which signals the end.
    const size_t n = std::min({count, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

private:
  std::string data_;
  size_t piece_;
  size_t pos_ = 0;
};

// Serves the tests that look at variables alone. Tests that read a body declare their own input
// next to the request.
TCGIRequest Request(TCGIEnvironment env) {
  TStringInput none("");
  return TCGIRequest(std::move(env), none);
}

}  // namespace

TEST(RequestFields, LookupFallsBackToToggledHttpName) {
  struct Case {
    const char* what;
    TCGIEnvironment env;
    TRequestField field;
    std::string expected;
  };
  // Each lookup tries the field's own name, then the same name with HTTP_ added or removed. An
  // empty value counts as missing, so it does not stop the second try.
  const Case cases[] = {
      {"plain variable", {{"PATH_INFO", "/soap"}}, TRequestField::PathInfo, "/soap"},
      {"HTTP_ field falls back to bare name", {{"CONTENT_TYPE", "text/xml"}}, TRequestField::ContentType, "text/xml"},
      {"HTTP_ name wins", {{"HTTP_CONTENT_TYPE", "a"}, {"CONTENT_TYPE", "b"}}, TRequestField::ContentType, "a"},
      {"empty HTTP_ value falls back", {{"HTTP_CONTENT_TYPE", ""}, {"CONTENT_TYPE", "b"}}, TRequestField::ContentType, "b"},
      {"bare name falls back to HTTP_", {{"HTTP_PATH_INFO", "/x"}}, TRequestField::PathInfo, "/x"},
      {"names ignore case", {{"path_info", "/lower"}}, TRequestField::PathInfo, "/lower"},
      {"exact case preferred", {{"Path_Info", "/a"}, {"PATH_INFO", "/b"}}, TRequestField::PathInfo, "/b"},
      {"missing reads empty", {}, TRequestField::Host, ""},
      {"host header", {{"HTTP_HOST", "example.org:8080"}}, TRequestField::Host, "example.org:8080"},
      {"script name", {{"SCRIPT_NAME", "/cgi-bin/NorvoTransferWS"}}, TRequestField::ScriptName, "/cgi-bin/NorvoTransferWS"},
      {"protocol", {{"SERVER_PROTOCOL", "HTTP/1.1"}}, TRequestField::ProtocolVersion, "HTTP/1.1"},
      {"authorization", {{"HTTP_AUTHORIZATION", "Basic x"}}, TRequestField::Authorization, "Basic x"},
  };
  for (const Case& c : cases) {
    TCGIRequest r = Request(c.env);
    EXPECT_EQ(r.GetStringVariable(c.field), c.expected) << c.what;
  }
}

TEST(RequestFields, IntegerFieldsReadMinusOneWhenMissingOrMalformed) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  // The whole text must be a number: "12x" and " 5" are refused, not read in part. "5000000000"
  // does not fit in 32 bits and must survive, while the row of nines exceeds int64_t and reads as
  // -1.
  const Case cases[] = {
      {"", -1},        {"0", 0},     {"42", 42},    {"+7", 7},  {"-3", -3},
      {"12x", -1},     {" 5", -1},   {"abc", -1},   {"-", -1},
      {"5000000000", 5000000000},    {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    TCGIRequest r = Request({{"SERVER_PORT", c.text}});
    EXPECT_EQ(r.ServerPort(), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(Request({}).ContentLength(), -1);
}

TEST(RequestFields, DateFieldsParseHttpDates) {
  TDateTime expected;
  ASSERT_TRUE(TryEncodeDate(1994, 11, 6, expected));
  // A TDateTime counts days, so the time of day is added as a fraction: 31777 seconds over 86400,
  // about 0.368.
  expected += (8 * 3600 + 49 * 60 + 37) / 86400.0;
  // Three spellings of the same instant; the second has a two-digit year, which must come out as
  // 1994.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    TCGIRequest r = Request({{"HTTP_IF_MODIFIED_SINCE", text}});
    // The time is a binary fraction, so rounding may differ slightly; the tolerance is under a
    // tenth of a millisecond.
    EXPECT_NEAR(r.IfModifiedSince(), expected, 1e-9) << text;
  }
  EXPECT_EQ(Request({}).Date(), -1);
  // Text that is not a date reads the same as a missing field.
  EXPECT_EQ(Request({{"HTTP_EXPIRES", "tomorrow"}}).Expires(), -1);
  EXPECT_EQ(FormatHttpDate(expected), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(RequestFields, MethodTypeIgnoresCase) {
  struct Case {
    const char* method;
    TMethodType expected;
  };
  // The whole word is compared, so "POSTX" is not taken for POST, and a method without its own row
  // value, such as DELETE, becomes mtAny.
  const Case cases[] = {{"GET", mtGet},   {"get", mtGet},     {"PUT", mtPut},
                        {"Post", mtPost}, {"HEAD", mtHead},   {"DELETE", mtAny},
                        {"", mtAny},      {"POSTX", mtAny}};
  for (const Case& c : cases)
    EXPECT_EQ(Request({{"REQUEST_METHOD", c.method}}).MethodType(), c.expected) << c.method;
}

TEST(RequestFields, HeaderByNameTogglesHttpPrefix) {
  TCGIRequest r = Request({{"HTTP_SOAPACTION", "\"urn:x#Download\""}, {"CONTENT_LENGTH", "0"}});
  // No variable has this bare name, so the lookup adds the prefix and finds HTTP_SOAPACTION,
  // ignoring case.
  EXPECT_EQ(r.GetFieldByName("SOAPAction"), "\"urn:x#Download\"");
  EXPECT_EQ(r.GetFieldByName("HTTP_SOAPACTION"), "\"urn:x#Download\"");
  EXPECT_EQ(r.GetFieldByName("HTTP_CONTENT_LENGTH"), "0");
  EXPECT_EQ(r.GetFieldByName("X-Missing"), "");
  EXPECT_EQ(r.GetFieldByName(""), "");
}

TEST(RequestBody, NotReadWithoutPositiveContentLength) {
  for (const char* length : {"", "0", "-5", "abc", "12abc"}) {
    TForbiddenInput input;
    TCGIEnvironment env{{"REQUEST_METHOD", "POST"}};
    // The empty row leaves CONTENT_LENGTH out altogether, which covers the missing variable.
    if (*length) env = TCGIEnvironment{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", length}};
    TCGIRequest r(env, input);
    EXPECT_EQ(r.Content(), "") << length;
  }
}

TEST(RequestBody, ReadsUpToContentLengthAcrossPieces) {
  // Pieces of 3 give 9 bytes, so one byte is left to take from the fourth; "EXTRA" must not reach
  // the body.
  TTrickleInput input("0123456789EXTRA", 3);
  TCGIRequest r({{"CONTENT_LENGTH", "10"}}, input);
  EXPECT_EQ(r.Content(), "0123456789");
  EXPECT_EQ(r.GetStringVariable(TRequestField::Content), "0123456789");
}

TEST(RequestBody, ShortBodyIsKept) {
  TStringInput input("abc");
  TCGIRequest r({{"HTTP_CONTENT_LENGTH", "100"}}, input);
  EXPECT_EQ(r.Content(), "abc");
  // The announced length is still reported as sent, even though 3 bytes arrived. Code that needs
  // the real size has to ask the content.
  EXPECT_EQ(r.ContentLength(), 100);
}

TEST(RequestBody, HugeAnnouncedLengthDoesNotReserveIt) {
  // 1 TB announced, 5 bytes sent: must neither allocate the announced size nor fail.
  TStringInput input("hello");
  TCGIRequest r({{"CONTENT_LENGTH", "1000000000000"}}, input);
  EXPECT_EQ(r.Content(), "hello");
  EXPECT_LT(r.Content().capacity(), 1u << 20);
}

TEST(RequestBody, GrowsBeyondInitialReserve) {
  // Just past the first reservation, so the buffer has to grow while reading. The differing last
  // byte shows that the tail landed in its place.
  const size_t size = TCGIRequest::kMaxInitialReserve + 12345;
  std::string data(size, 'x');
  data[size - 1] = 'y';
  TTrickleInput input(data, 1 << 20);
  TCGIRequest r({{"CONTENT_LENGTH", std::to_string(size)}}, input);
  EXPECT_EQ(r.Content().size(), size);
  EXPECT_EQ(r.Content().back(), 'y');
  // Taking the content moves it out, so the request's own copy is empty afterwards.
  std::string taken = r.TakeContent();
  EXPECT_EQ(taken.size(), size);
  EXPECT_TRUE(r.Content().empty());
}
