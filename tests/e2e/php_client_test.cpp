// Interoperability through a web server: PHP's SoapClient, a third-party SOAP client,
// reads the WSDL that lighttpd or Apache serves and calls every operation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

class PhpClient : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (access("/usr/bin/php", X_OK) != 0) FAIL() << "php is not installed: bash scripts/install-deps.sh installs php-cli php-soap";
    std::ofstream(data_.Path() / "given.bin", std::ios::binary) << std::string("\x00\xfe" "abc", 5);
    server_ = MakeWebServer(GetParam());
    server_->Start(data_.Path());
  }
  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, PhpClient, ::testing::Values("lighttpd", "apache", "nginx"),
                         [](const auto& info) { return std::string(info.param); });

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_P(PhpClient, CallsEveryOperationThroughTheServedWsdl) {
  ProcessResult r = RunProcess({"/usr/bin/php", (SourceDir() / "tests/e2e/php/transfer_client.php").string(),
                                server_->BaseUrl() + "/wsdl/INorvoTransfer"},
                               CurrentEnvironment(), data_.Path());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string& out = r.out;
  // The WSDL as PHP understood it.
  EXPECT_TRUE(Has(out, "TDinRemoteFileArray AvailableFiles(string $Folder)")) << out;
  EXPECT_TRUE(Has(out, "base64Binary Download(string $Arq)")) << out;
  EXPECT_TRUE(Has(out, "void Upload(string $Arq, base64Binary $Data)")) << out;
  // AvailableFiles lists the data folder; Download returns the bytes.
  EXPECT_TRUE(Has(out, "\"Name\": \"given.bin\",\n            \"Size\": 5")) << out;
  EXPECT_TRUE(Has(out, "\"download\": \"00fe616263\"")) << out;
  // The fault of a missing file reaches the client as a SoapFault.
  EXPECT_TRUE(Has(out, "\"code\": \"SOAP-ENV:Server\"")) << out;
  EXPECT_TRUE(Has(out, "missing.bin")) << out;
  // The action PHP took from the WSDL.
  EXPECT_TRUE(Has(out, "\"lastAction\": \"\\\"urn:NorvoTransferIntf-INorvoTransfer#Download\\\"\"")) << out;

  std::ifstream sent(data_.Path() / "sent.bin", std::ios::binary);
  std::stringstream bytes;
  bytes << sent.rdbuf();
  EXPECT_EQ(bytes.str(), std::string("\x00\x01" "bytes\r\n\xff", 10));
}

}  // namespace
}  // namespace norvo::e2e
