// Logins by the web server: with an htpasswd file, lighttpd, Apache and nginx ask for HTTP
// Basic authentication on every path (SOAP, WSDL, pages) before the program starts; a
// client with the right login gets the service, and the address in the WSDL it reads
// takes it back to the service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/Base64.h"
#include "e2e/HttpClient.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kHtpasswd = "/usr/bin/htpasswd";
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "open sesame";

HttpHeaders Login(const std::string& user, const std::string& password) {
  return {{"Authorization", "Basic " + EncodeBase64(user + ":" + password)}};
}

HttpHeaders With(HttpHeaders headers, const HttpHeaders& more) {
  headers.insert(headers.end(), more.begin(), more.end());
  return headers;
}

// The address of the SOAP port in a WSDL document.
std::string PortAddress(const std::string& wsdl) {
  const std::string marker = "<soap:address location=\"";
  const size_t at = wsdl.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = at + marker.size();
  return wsdl.substr(start, wsdl.find('"', start) - start);
}

class BasicAuth : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (access(kHtpasswd, X_OK) != 0) GTEST_FAIL() << "htpasswd is not installed: bash scripts/install-deps.sh installs apache2-utils";
    // bcrypt, as the README advises; all three servers read it.
    const ProcessResult made = RunProcess({kHtpasswd, "-B", "-c", "-b", (users_.Path() / "users").string(), kUser, kPassword},
                                          CurrentEnvironment(), users_.Path());
    ASSERT_EQ(made.exitCode, 0) << made.out;
    fs::permissions(users_.Path() / "users", fs::perms(0644));
    std::ofstream(data_.Path() / "a.txt") << "hello";
    server_ = MakeWebServer(GetParam());
    server_->Start(data_.Path(), {.htpasswd = users_.Path() / "users"});
  }

  TempDir users_{"norvo-e2e-users"};
  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, BasicAuth, ::testing::Values("lighttpd", "apache", "nginx"),
                         [](const auto& info) { return std::string(info.param); });

// Every path without a login, and the SOAP and WSDL paths with wrong ones: refused with
// the Basic challenge (a malformed login may be a plain 400), and nothing of the service.
// lighttpd answers wrong logins after a delay, so they are few.
struct Refusal {
  const char* path;
  HttpHeaders login;
  bool malformed = false;
};

TEST_P(BasicAuth, EveryPathAsksForALogin) {
  const std::vector<Refusal> refusals = {
      {"/", {}},
      {"/wsdl", {}},
      {"/wsdl/INorvoTransfer", {}},
      {"/inspection.wsil", {}},
      {"/soap/INorvoTransfer", {}},
      {"/soap/INorvoTransfer", Login(kUser, "wrong")},
      {"/wsdl/INorvoTransfer", Login("mallory", kPassword)},
      {"/soap/INorvoTransfer", {{"Authorization", "Basic !!"}}, true},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(std::string(c.path) + (c.login.empty() ? "" : " " + c.login[0].second));
    const HttpResponse r =
        std::string(c.path) == "/soap/INorvoTransfer"
            ? HttpPost(server_->Port(), c.path, With(ActionFor("Download"), c.login),
                       Call("Download", "<Arq xsi:type=\"xsd:string\">a.txt</Arq>"))
            : HttpGet(server_->Port(), c.path, c.login);
    EXPECT_EQ(r.body.find("aGVsbG8="), std::string::npos);  // the file's Base64
    EXPECT_EQ(r.body.find("INorvoTransfer"), std::string::npos);
    if (c.malformed && r.status == 400) continue;
    EXPECT_EQ(r.status, 401) << r.raw.substr(0, 400);
    const std::optional<std::string> challenge = r.Header("WWW-Authenticate");
    ASSERT_TRUE(challenge) << r.raw.substr(0, 400);
    EXPECT_EQ(challenge->rfind("Basic", 0), 0u) << *challenge;
    EXPECT_NE(challenge->find("NorvoTransferWS"), std::string::npos) << *challenge;
  }
}

// With the login: the pages, the WSDL, and a call to the address the WSDL names.
TEST_P(BasicAuth, LoggedInClientReachesTheServiceAtTheWsdlAddress) {
  const HttpHeaders login = Login(kUser, kPassword);
  const HttpResponse page = HttpGet(server_->Port(), "/", login);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("NorvoTransferWS"), std::string::npos) << page.body.substr(0, 400);

  const HttpResponse wsdl = HttpGet(server_->Port(), "/wsdl/INorvoTransfer", login);
  ASSERT_EQ(wsdl.status, 200) << wsdl.raw.substr(0, 400);
  const std::string address = PortAddress(wsdl.body);
  ASSERT_EQ(address, server_->BaseUrl() + "/soap/INorvoTransfer") << wsdl.body.substr(0, 600);

  const std::string target = address.substr(server_->BaseUrl().size());
  const HttpResponse call = HttpPost(server_->Port(), target, With(ActionFor("Download"), login),
                                     Call("Download", "<Arq xsi:type=\"xsd:string\">a.txt</Arq>"));
  EXPECT_EQ(call.status, 200) << call.raw.substr(0, 400);
  EXPECT_NE(call.body.find(">aGVsbG8=</return>"), std::string::npos) << call.body.substr(0, 600);
}

}  // namespace
}  // namespace norvo::e2e
