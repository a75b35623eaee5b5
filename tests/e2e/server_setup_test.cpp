// End-to-end tests of the web-server set-ups (scripts/lighttpd-conf.sh and
// scripts/apache-conf.sh): what reaches a CGI program hosted at the server root, and what
// the client receives of each form of answer the service writes. A probe program
// (cgi-probe.sh) stands in for the service so that these hold whatever it answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/HttpClient.h"
#include "e2e/WebServer.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

struct ProbeReport {
  std::string cwd;
  std::map<std::string, std::string> env;
  std::string body;
};

ProbeReport ParseProbe(const std::string& text) {
  ProbeReport p;
  const std::string marker = "\n--body--\n";
  size_t end = text.find(marker);
  if (end == std::string::npos) throw std::runtime_error("probe answer without body marker: " + text);
  p.body = text.substr(end + marker.size());
  std::string_view lines(text.data(), end + 1);
  while (!lines.empty()) {
    size_t eol = lines.find('\n');
    std::string_view line = lines.substr(0, eol);
    lines.remove_prefix(eol + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(line.substr(0, eq)), value(line.substr(eq + 1));
    if (name == "cwd")
      p.cwd = value;
    else
      p.env[name] = value;
  }
  return p;
}

class ServerSetup : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    server_ = MakeWebServer(GetParam());
    server_->Start(data_.Path(), {.executable = SourceDir() / "tests/e2e/cgi-probe.sh",
                                  .env = {"TZ=Europe/Lisbon"}});
  }

  int Port() const { return server_->Port(); }
  const ServerBehaviour& Behaviour() const { return server_->Behaviour(); }

  ProbeReport Probe(std::string_view method, std::string_view target, const HttpHeaders& headers = {},
                    std::string_view body = {}) {
    HttpResponse r = HttpRequest(Port(), method, target, headers, body);
    EXPECT_EQ(r.status, 200) << r.raw.substr(0, 600);
    return ParseProbe(r.body);
  }

  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerSetup, ::testing::Values("lighttpd", "apache", "nginx"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(ServerSetup, PassesTheVariablesTheServiceReads) {
  const std::string body = "<Envelope/>";
  ProbeReport p = Probe("POST", "/soap/INorvoTransfer?a=b",
                        {{"SOAPAction", "\"urn:NorvoTransferIntf-INorvoTransfer#Download\""},
                         {"Content-Type", "text/xml"}},
                        body);
  EXPECT_EQ(p.env["REQUEST_METHOD"], "POST");
  EXPECT_EQ(p.env["SERVER_PROTOCOL"], "HTTP/1.1");
  EXPECT_EQ(p.env["PATH_INFO"], "/soap/INorvoTransfer");
  ASSERT_TRUE(p.env.count("SCRIPT_NAME"));
  EXPECT_EQ(p.env["SCRIPT_NAME"], "");  // the service sits at the server root
  EXPECT_EQ(p.env["QUERY_STRING"], "a=b");
  // Taken as received, quotes included.
  EXPECT_EQ(p.env["HTTP_SOAPACTION"], "\"urn:NorvoTransferIntf-INorvoTransfer#Download\"");
  EXPECT_EQ(p.env["CONTENT_TYPE"], "text/xml");
  EXPECT_EQ(p.env["CONTENT_LENGTH"], std::to_string(body.size()));
  // Base URL parts: the host header as sent and the port as a number.
  EXPECT_EQ(p.env["HTTP_HOST"], server_->HostHeader());
  EXPECT_EQ(p.env["SERVER_PORT"], std::to_string(Port()));
  EXPECT_EQ(p.body, body);
}

TEST_P(ServerSetup, RunsTheProgramInTheDataFolderWithItsVariables) {
  ProbeReport p = Probe("GET", "/");
  EXPECT_TRUE(fs::equivalent(p.cwd, data_.Path())) << p.cwd;
  EXPECT_EQ(p.env["TZ"], "Europe/Lisbon");
}

TEST_P(ServerSetup, PathInfoIsTheDecodedPathAndScriptNameStaysEmpty) {
  const struct {
    const char* target;
    const char* pathInfo;
  } cases[] = {
      {"/", "/"},
      {"/soap/INorvoTransfer", "/soap/INorvoTransfer"},
      {"/SOAP/inorvotransfer", "/SOAP/inorvotransfer"},
      {"/wsdl/INorvoTransfer/", "/wsdl/INorvoTransfer/"},
      {"/Inspection.WSIL", "/Inspection.WSIL"},
      {"/a%20b", "/a b"},
      {"/x/../wsdl/./INorvoTransfer", "/wsdl/INorvoTransfer"},  // dot segments removed
  };
  for (const auto& c : cases) {
    ProbeReport p = Probe("GET", c.target);
    EXPECT_EQ(p.env["PATH_INFO"], c.pathInfo) << c.target;
    EXPECT_EQ(p.env["SCRIPT_NAME"], "") << c.target;
  }
}

TEST_P(ServerSetup, QueryTextArrivesAsSent) {
  // The service decodes the query itself, malformed escapes included.
  for (const char* query : {"intf=INorvoTransfer&types=1", "a=b%20c+d", "a=%4", "a=%zz", "a=%%41",
                            "x=%2F%26%41"}) {
    ProbeReport p = Probe("GET", std::string("/?") + query);
    EXPECT_EQ(p.env["QUERY_STRING"], query);
  }
}

TEST_P(ServerSetup, BodyArrivesByteForByte) {
  std::string body;
  for (int i = 0; i < 1 << 20; ++i) body += char((i * 7 + i / 256) & 0xFF);
  body += std::string("\r\n\r\n\0tail", 9);
  ProbeReport p = Probe("POST", "/soap/INorvoTransfer", {{"Content-Type", "text/xml"}}, body);
  EXPECT_EQ(p.env["CONTENT_LENGTH"], std::to_string(body.size()));
  EXPECT_TRUE(p.body == body) << "body differs; received " << p.body.size() << " bytes";
}

TEST_P(ServerSetup, ChunkedRequestBody) {
  const std::string request =
      "POST /soap/INorvoTransfer HTTP/1.1\r\nHost: " + server_->HostHeader() +
      "\r\nConnection: close\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n";
  HttpResponse r = ParseHttpResponse(HttpExchange(Port(), request));
  ASSERT_EQ(r.status, 200) << r.raw;
  ProbeReport p = ParseProbe(r.body);
  EXPECT_EQ(p.body, "hello, world");
  // The service reads CONTENT_LENGTH bytes: lighttpd collects a chunked body first and
  // measures it; Apache streams it without a length, and the service then reads nothing.
  if (Behaviour().lengthForChunkedBody) {
    EXPECT_EQ(p.env["CONTENT_LENGTH"], "12");
  } else {
    EXPECT_EQ(p.env.count("CONTENT_LENGTH"), 0u) << p.env["CONTENT_LENGTH"];
  }
}

TEST_P(ServerSetup, MethodsPassUnchanged) {
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"})
    EXPECT_EQ(Probe(method, "/soap/INorvoTransfer").env["REQUEST_METHOD"], method);
  if (Behaviour().refusesUnknownMethods) {
    EXPECT_EQ(HttpRequest(Port(), "FOO", "/").status, 501);
  } else {
    EXPECT_EQ(Probe("FOO", "/").env["REQUEST_METHOD"], "FOO");
  }
}

// ---- What the client receives of each form of answer ----------------------------------
// The probe writes the request body back as its whole CGI answer.

struct AnswerCase {
  const char* name;
  std::string cgiOutput;
  int status;
  const char* programReason;  // the reason text the program wrote
  const char* serverReason;   // the one a server that writes its own puts there
  HttpHeaders headers;        // each must arrive once with this value
  std::string body;
};

std::string WithLength(std::string head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\nContent:\r\n\r\n" + body;
}

TEST_P(ServerSetup, AnswerFraming) {
  const std::string page = "<html><body><h1>Internal Application Error</h1>\r\n<p>x\r\n";
  const std::string caseB = "<html><title>Internal Server Error 500</title>\r\n";
  const AnswerCase cases[] = {
      {"SOAP response", WithLength("Status: 200 OK\r\nContent-Type: text/xml\r\n", "<x/>"), 200, "OK",
       "OK", {{"Content-Type", "text/xml"}}, "<x/>"},
      {"forbidden page", WithLength("Status: 403 Forbidden\r\nContent-Type: text/html\r\n", "no"), 403,
       "Forbidden", "Forbidden", {{"Content-Type", "text/html"}}, "no"},
      {"fallback fault",
       WithLength("Status: 500 Internal Server Error\r\nContent-Type: text/xml\r\n", "<f/>"), 500,
       "Internal Server Error", "Internal Server Error", {{"Content-Type", "text/xml"}}, "<f/>"},
      {"application error page",
       WithLength("Status: 500 Internal Server Error\r\nContent-Type: text/html\r\n", page), 500,
       "Internal Server Error", "Internal Server Error", {{"Content-Type", "text/html"}}, page},
      // The host's last-resort answer: the exception message as reason text, no "Content:".
      {"host error page",
       "Status: 500 Resource TWM1 not found\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(caseB.size()) + "\r\n\r\n" + caseB,
       500, "Resource TWM1 not found", "Internal Server Error", {{"Content-Type", "text/html"}}, caseB},
      // The headers of the service's header block, in its order.
      {"full header block",
       WithLength("Status: 200 OK\r\nAllow: GET, POST\r\nSet-Cookie: a=b; path=/\r\nDerived-From: d\r\n"
                  "Title: t\r\nWWW-Authenticate: Basic Realm=r\r\nX-Custom: v\r\nContent-Version: 1\r\n"
                  "Content-Encoding: identity\r\nContent-Type: text/plain\r\n",
                  "ok"),
       200, "OK", "OK",
       {{"Allow", "GET, POST"}, {"Set-Cookie", "a=b; path=/"}, {"Derived-From", "d"}, {"Title", "t"},
        {"WWW-Authenticate", "Basic Realm=r"}, {"X-Custom", "v"}, {"Content-Version", "1"},
        {"Content-Encoding", "identity"}, {"Content-Type", "text/plain"}},
       "ok"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse r = HttpPost(Port(), "/?raw", {}, c.cgiOutput);
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(r.reason, Behaviour().keepsReasonText ? c.programReason : c.serverReason);
    EXPECT_EQ(r.HeaderCount("Status"), 0u) << r.raw;
    const bool wroteContentLine = c.cgiOutput.find("\r\nContent:\r\n") != std::string::npos;
    EXPECT_EQ(r.HeaderCount("Content"), Behaviour().passesContentLine && wroteContentLine ? 1u : 0u) << r.raw;
    if (r.HeaderCount("Content")) {
      EXPECT_EQ(*r.Header("Content"), "");
    }
    // Each header once, with its value (in the program's order where the server keeps it).
    size_t last = 0;
    for (const auto& [name, value] : c.headers) {
      EXPECT_EQ(r.HeaderCount(name), 1u) << name << "\n" << r.raw;
      EXPECT_EQ(r.Header(name).value_or("(missing)"), value) << name;
      for (size_t i = 0; i < r.headers.size() && Behaviour().keepsHeaderOrder; ++i)
        if (SameName(r.headers[i].first, name)) {
          EXPECT_GE(i, last) << name << " out of order\n" << r.raw;
          last = i;
        }
    }
    const std::string length = std::to_string(c.body.size());
    if (Behaviour().keepsContentLength) {
      EXPECT_EQ(r.Header("Content-Length").value_or("(missing)"), length) << r.raw;
    } else {
      EXPECT_TRUE(r.Header("Content-Length") == length || r.chunked) << r.raw;
    }
    EXPECT_EQ(r.body, c.body);
  }
}

TEST_P(ServerSetup, AnswerWithoutLengthIsFramedByTheServer) {
  // Empty content without a content type, as the service answers paths it does not know
  // below "/wsdl". The servers pass answers on while the program writes them: an answer
  // without a length gets one when it is complete before the headers go out, otherwise
  // chunked framing (HTTP/1.1) or the closed connection (HTTP/1.0).
  const std::string output = "Status: 200 OK\r\nContent:\r\n\r\n";
  HttpResponse r11 = HttpPost(Port(), "/?raw", {}, output);
  EXPECT_EQ(r11.status, 200);
  EXPECT_TRUE(r11.chunked || r11.Header("Content-Length") == "0") << r11.raw;
  EXPECT_FALSE(r11.Header("Content-Type").has_value()) << r11.raw;
  EXPECT_EQ(r11.body, "");

  const std::string request = "POST /?raw HTTP/1.0\r\nContent-Length: " + std::to_string(output.size()) +
                              "\r\n\r\n" + output;
  HttpResponse r10 = ParseHttpResponse(HttpExchange(Port(), request));
  EXPECT_EQ(r10.status, 200) << r10.raw;
  EXPECT_FALSE(r10.chunked) << r10.raw;
  EXPECT_EQ(r10.body, "");
}

}  // namespace
}  // namespace norvo::e2e
