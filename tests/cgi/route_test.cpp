// Routes of the web module through the real executable: which part answers each
// method and path, with the normal CGI framing and exit code 0.
#include <gtest/gtest.h>

#include "cgi/CgiRun.h"
#include "cgi/RouteAnswers.h"

using namespace norvo::cgitest;

namespace {

// Framing every normal answer shares: status line first, Content-Length equal to the
// body, the header block closed by "Content:" and an empty line.
void ExpectNormalFraming(const CgiResult& r, const std::string& status = "200 OK") {
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
  // With a start position of 0, rfind can match only at the very beginning, so bytes in front of
  // the status line make this fail. A failed ASSERT leaves only this helper; the calling test
  // still goes on to its own checks.
  ASSERT_EQ(r.out.rfind("Status: " + status + "\r\n", 0), 0u) << r.out.substr(0, 200);
  const CgiAnswer a = ParseCgiOutput(r.out);
  ASSERT_TRUE(a.framed);
  // back() on an empty vector is undefined, so the check has to end the helper here.
  ASSERT_FALSE(a.headers.empty());
  EXPECT_EQ(a.headers.back().first, "Content");
  EXPECT_EQ(a.headers.back().second, "");
  // An empty body goes out without a Content-Length header.
  if (a.body.empty())
    EXPECT_FALSE(a.HasHeader("Content-Length"));
  else
    EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
}

}  // namespace

TEST(Routes, Table) {
  struct Case {
    const char* method;
    const char* path;
    Route route;
  };
  // The method decides for /soap, where POST in either letter case reaches the dispatcher and GET,
  // HEAD, PUT or BREW get the page, but not for /wsdl. A longer name still matches for /soapx and
  // /wsdlx, while /inspection.wsilx falls back to the page.
  const Case cases[] = {
      {"GET", "/", Route::ServiceInfoPage},
      {"POST", "/", Route::ServiceInfoPage},
      {"POST", "/soap", Route::SoapDispatcher},
      {"POST", "/SOAP/INorvoTransfer", Route::SoapDispatcher},
      {"POST", "/soapx", Route::SoapDispatcher},
      {"post", "/soap/INorvoTransfer", Route::SoapDispatcher},
      {"GET", "/soap/INorvoTransfer", Route::ServiceInfoPage},
      {"HEAD", "/soap", Route::ServiceInfoPage},
      {"PUT", "/soap", Route::ServiceInfoPage},
      {"GET", "/wsdl/INorvoTransfer", Route::WsdlPublisher},
      {"POST", "/wsdl/INorvoTransfer", Route::WsdlPublisher},
      {"HEAD", "/wsdl/INorvoTransfer", Route::WsdlPublisher},
      {"DELETE", "/WSDL", Route::WsdlPublisher},
      {"GET", "/wsdlx", Route::WsdlPublisher},
      {"GET", "/inspection.wsil", Route::InspectionDocument},
      {"GET", "/Inspection.WSIL", Route::InspectionDocument},
      {"POST", "/inspection.wsil", Route::InspectionDocument},
      {"GET", "/inspection.wsilx", Route::ServiceInfoPage},
      {"GET", "", Route::ServiceInfoPage},
      {"GET", "/x/soap", Route::ServiceInfoPage},
      {"POST", "/so", Route::ServiceInfoPage},
      {"GET", "/anything", Route::ServiceInfoPage},
      {"BREW", "/soap", Route::ServiceInfoPage},
      {"", "/", Route::ServiceInfoPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " '" + c.path + "'");
    const CgiResult r = RunCgi(CgiRequestEnv(c.method, c.path), "");
    // Only dispatcher rows can expect something other than 200: "/soap" and "/soapx" name no
    // interface and give 500, while "/SOAP/INorvoTransfer" ends in a known one and gives 200.
    ExpectNormalFraming(r, c.route == Route::SoapDispatcher ? SoapStatusForPath(c.path) : "200 OK");
    EXPECT_TRUE(AnsweredBy(ParseCgiOutput(r.out), c.route));
  }
}

// The environment is written out by hand here, because the spelling of the variable names is what
// is tested.
TEST(Routes, VariableNamesIgnoreCase) {
  const CgiResult r =
      RunCgi({{"request_method", "POST"}, {"Path_Info", "/soap"}, {"server_protocol", "HTTP/1.0"}}, "");
  ExpectNormalFraming(r, SoapStatusForPath("/soap"));
  EXPECT_TRUE(AnsweredBy(ParseCgiOutput(r.out), Route::SoapDispatcher));
}

TEST(Routes, MalformedQueryOnThePageGivesApplicationError) {
  struct Case {
    const char* query;
    const char* message;
  };
  // Positions count from 1 within a single parameter, not the whole query: in "intf=x&a=%zz" the
  // percent sign is the tenth character, but the third of "a=%zz".
  const Case cases[] = {
      {"a=%4", "Error decoding URL style (%XX) encoded string at position 3"},
      {"intf=x&a=%zz", "Invalid URL encoded character (%zz) at position 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const CgiResult r = RunCgi(CgiRequestEnv("GET", "/page", {{"QUERY_STRING", c.query}}), "");
    ExpectNormalFraming(r, "500 Internal Server Error");
    const CgiAnswer a = ParseCgiOutput(r.out);
    EXPECT_EQ(a.Header("Content-Type"), "text/html");
    // The whole body is compared, including the request path echoed at its end, so the path in the
    // request above and "/page" here must change together.
    EXPECT_EQ(a.body, std::string("<html><body><h1>Internal Application Error</h1>\r\n<p>") +
                          c.message + "\r\n<p><hr width=\"100%\"><i>/page</i></body></html>");
  }
}
