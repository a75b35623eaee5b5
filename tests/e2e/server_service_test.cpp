// End-to-end tests of NorvoTransferWS served at the server root by lighttpd and by Apache
// httpd: every route over real HTTP, and the answer a client receives compared with what
// the program writes for the same request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/Answerers.h"
#include "e2e/CgiRun.h"
#include "e2e/HttpClient.h"
#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace {

const char* const kAction = "urn:NorvoTransferIntf-INorvoTransfer#AvailableFiles";

// An AvailableFiles call for the working directory ("" + "*.*").
const char* const kAvailableFilesEnvelope =
    "<?xml version=\"1.0\"?>\r\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body><NS1:AvailableFiles xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">"
    "<Folder xsi:type=\"xsd:string\"></Folder></NS1:AvailableFiles></SOAP-ENV:Body>"
    "</SOAP-ENV:Envelope>";

// Where two texts first differ, with some context, for failure messages.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t from = i < 80 ? 0 : i - 80;
  return "at byte " + std::to_string(i) + " (sizes " + std::to_string(a.size()) + ", " + std::to_string(b.size()) +
         ")\n  served:  " + a.substr(from, 200) + "\n  written: " + b.substr(from, 200);
}

class ServedService : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    std::ofstream(data_.Path() / "e2e-marker.txt") << "marker";
    server_ = MakeWebServer(GetParam());
    server_->Start(data_.Path());
  }

  int Port() const { return server_->Port(); }
  HttpResponse Send(const CgiRequest& r) { return HttpRequest(Port(), r.method, r.target, r.headers, r.body); }
  CgiOutput Written(const CgiRequest& r) { return RunCgi(ServiceExecutable(), r, Port(), data_.Path()); }

  // What the program writes reaches the client: its status code becomes the HTTP status,
  // each of its headers arrives with its value, the body arrives unchanged. Where the
  // servers differ (the "Content:" line, the reason text, Content-Length) their
  // ServerBehaviour says what to expect. Both add Date and Server.
  void ExpectServedAsWritten(const CgiOutput& written, const HttpResponse& served, bool head) {
    const ServerBehaviour& b = server_->Behaviour();
    EXPECT_EQ(served.status, written.status) << served.raw.substr(0, 600);
    if (b.keepsReasonText) {
      EXPECT_EQ(std::to_string(served.status) + " " + served.reason, written.statusText);
    }
    for (const auto& [name, value] : written.headers) {
      if (SameName(name, "Content")) continue;
      if (SameName(name, "Content-Length") && (!b.keepsContentLength || head)) {
        EXPECT_TRUE(!served.Header(name) || served.Header(name) == value) << served.raw.substr(0, 600);
        continue;
      }
      EXPECT_EQ(served.HeaderCount(name), 1u) << name << "\n" << served.raw.substr(0, 600);
      EXPECT_EQ(served.Header(name).value_or("(missing)"), value) << name;
    }
    EXPECT_EQ(served.HeaderCount("Content"), b.passesContentLine ? 1u : 0u) << served.raw.substr(0, 600);
    if (head) {
      EXPECT_EQ(served.raw.substr(served.raw.find("\r\n\r\n") + 4), "");
    } else {
      EXPECT_TRUE(served.body == written.body) << "bodies differ " << FirstDifference(served.body, written.body);
    }
  }

  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, ServedService, ::testing::ValuesIn(kWebServers),
                         [](const auto& info) { return WebServerTestName(info.param); });

TEST_P(ServedService, RoutesReachTheirAnswerer) {
  const struct {
    const char* method;
    const char* target;
    Answerer answerer;
  } routes[] = {
      {"GET", "/", Answerer::ServicePage},
      {"POST", "/", Answerer::ServicePage},
      {"PUT", "/", Answerer::ServicePage},
      {"GET", "/anything", Answerer::ServicePage},
      {"GET", "/x/soap", Answerer::ServicePage},
      {"POST", "/x/soap", Answerer::ServicePage},
      // Only POST reaches the SOAP endpoint; other methods get the page.
      {"GET", "/soap/INorvoTransfer", Answerer::ServicePage},
      {"PUT", "/soap/INorvoTransfer", Answerer::ServicePage},
      {"DELETE", "/soap/INorvoTransfer", Answerer::ServicePage},
      {"OPTIONS", "/soap/INorvoTransfer", Answerer::ServicePage},
      {"POST", "/soap/INorvoTransfer", Answerer::SoapDispatcher},
      {"POST", "/SOAP/INorvoTransfer", Answerer::SoapDispatcher},
      {"POST", "/soap", Answerer::SoapDispatcher},
      {"POST", "/soapx", Answerer::SoapDispatcher},
      {"GET", "/wsdl", Answerer::WsdlPublisher},
      {"GET", "/wsdl/INorvoTransfer", Answerer::WsdlPublisher},
      {"POST", "/wsdl/INorvoTransfer", Answerer::WsdlPublisher},
      {"DELETE", "/WSDL/INorvoTransfer", Answerer::WsdlPublisher},
      {"GET", "/inspection.wsil", Answerer::Inspection},
      {"GET", "/Inspection.WSIL", Answerer::Inspection},
      {"POST", "/inspection.wsil", Answerer::Inspection},
  };
  for (const auto& route : routes) {
    HttpResponse r = HttpRequest(Port(), route.method, route.target, {}, "");
    EXPECT_EQ(AnswererName(AnsweredBy(r)), AnswererName(route.answerer))
        << route.method << " " << route.target << "\n"
        << r.raw.substr(0, 600);
  }
}

TEST_P(ServedService, ClientReceivesWhatTheProgramWrote) {
  const CgiRequest requests[] = {
      {"GET", "/", {}, ""},
      {"POST", "/", {{"Content-Type", "text/plain"}}, "x"},
      {"GET", "/?intf=INorvoTransfer", {}, ""},  // not types=1: it shows addresses
      {"GET", "/?intf=%4", {}, ""},  // a malformed query text
      {"GET", "/soap/INorvoTransfer", {}, ""},
      {"POST", "/soap/INorvoTransfer", {{"SOAPAction", kAction}, {"Content-Type", "text/xml"}},
       kAvailableFilesEnvelope},
      {"POST", "/soap/INorvoTransfer", {{"SOAPAction", "\"urn:nowhere#Nothing\""}}, kAvailableFilesEnvelope},
      {"POST", "/soap", {}, "not xml"},
      {"GET", "/wsdl", {}, ""},
      {"GET", "/wsdl/", {}, ""},
      {"GET", "/wsdl/INorvoTransfer", {}, ""},
      {"GET", "/wsdl/inorvotransfer", {}, ""},
      {"GET", "/wsdl/IUnknownThing", {}, ""},
      {"GET", "/wsdl/admin", {}, ""},
      {"GET", "/wsdlx", {}, ""},
      {"GET", "/inspection.wsil", {}, ""},
      {"PUT", "/", {}, "data"},
      {"DELETE", "/soap/INorvoTransfer", {}, ""},
  };
  for (const CgiRequest& request : requests) {
    SCOPED_TRACE(request.method + " " + request.target);
    CgiOutput written = Written(request);
    // Every normal answer ends its header block with the "Content:" line.
    EXPECT_TRUE(!written.headers.empty() && SameName(written.headers.back().first, "Content"))
        << written.raw.substr(0, 400);
    ExpectServedAsWritten(written, Send(request), false);
  }
}

TEST_P(ServedService, HeadGetsTheHeadersOfTheAnswerWithoutItsBody) {
  for (const char* target : {"/", "/wsdl/INorvoTransfer", "/inspection.wsil", "/soap/INorvoTransfer"}) {
    SCOPED_TRACE(target);
    CgiRequest request{"HEAD", target, {}, ""};
    CgiOutput written = Written(request);
    HttpResponse served = Send(request);
    ExpectServedAsWritten(written, served, true);
  }
}

// ---- Answers that show the request arrived whole -----------------------------------------

TEST_P(ServedService, WsdlPortAndPageLinksPointBackToTheServer) {
  HttpResponse wsdl = HttpGet(Port(), "/wsdl/INorvoTransfer");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_EQ(wsdl.Header("Content-Type").value_or(""), "text/xml");
  EXPECT_NE(wsdl.body.find(server_->BaseUrl() + "/soap/INorvoTransfer"), std::string::npos) << wsdl.body;

  HttpResponse page = HttpGet(Port(), "/");
  EXPECT_NE(page.body.find(server_->BaseUrl() + "/wsdl/INorvoTransfer"), std::string::npos) << page.body;
}

TEST_P(ServedService, SoapCallReadsBodyAndActionInTheDataFolder) {
  HttpResponse r = HttpPost(Port(), "/soap/INorvoTransfer", {{"SOAPAction", kAction}, {"Content-Type", "text/xml"}},
                            kAvailableFilesEnvelope);
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.Header("Content-Type").value_or(""), "text/xml");
  // The listing names the file in the data folder: body, action and working directory arrived.
  EXPECT_NE(r.body.find("e2e-marker.txt"), std::string::npos) << r.body;
}

TEST_P(ServedService, UnknownSoapActionBecomesStatus500) {
  HttpResponse r = HttpPost(Port(), "/soap/INorvoTransfer", {{"SOAPAction", "\"urn:nowhere#Nothing\""}},
                            kAvailableFilesEnvelope);
  EXPECT_EQ(r.status, 500) << r.raw;
  EXPECT_EQ(r.reason, "Internal Server Error");
  EXPECT_EQ(r.Header("Content-Type").value_or(""), "text/xml");
  // The action arrived exactly as sent, quotes included.
  EXPECT_NE(r.body.find("'\"urn:nowhere#Nothing\"'"), std::string::npos) << r.body;
}

TEST_P(ServedService, AdministrationPathIsForbidden) {
  HttpResponse r = HttpGet(Port(), "/wsdl/admin");
  EXPECT_EQ(r.status, 403) << r.raw;
  EXPECT_EQ(r.reason, "Forbidden");
}

TEST_P(ServedService, AdministrationFileNextToTheExecutableSetsThePorts) {
  // A copy of the program with its administration file beside it; the CGI entry that the
  // server starts lives elsewhere, so this shows the file is found next to the executable.
  TempDir bin("norvo-e2e-bin");
  const auto exe = bin.Path() / "NorvoTransferWS";
  std::filesystem::copy_file(ServiceExecutable(), exe);
  std::ofstream(bin.Path() / "NorvoTransferWS_WSDLADMIN.INI")
      << "; ports of the transfer service\r\n[INorvoTransfer]\r\nMain = http://files.example.invalid/soap\r\n";
  server_->Stop();
  server_->Start(data_.Path(), {.executable = exe, .env = {}});

  HttpResponse wsdl = HttpGet(Port(), "/wsdl/INorvoTransfer");
  EXPECT_EQ(wsdl.status, 200) << wsdl.raw;
  EXPECT_NE(wsdl.body.find("\"Main\""), std::string::npos) << wsdl.body;
  EXPECT_NE(wsdl.body.find("http://files.example.invalid/soap"), std::string::npos) << wsdl.body;
  EXPECT_EQ(wsdl.body.find(server_->BaseUrl() + "/soap/INorvoTransfer"), std::string::npos) << wsdl.body;
}

}  // namespace
}  // namespace norvo::e2e
