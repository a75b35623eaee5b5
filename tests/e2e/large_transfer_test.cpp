// End-to-end tests of large transfers through lighttpd and Apache httpd: a 64 MiB file
// travels whole in both directions, with the answer passed on while the program writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/Base64.h"
#include "e2e/HttpClient.h"
#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

constexpr size_t kSize = size_t(64) << 20;

// Bytes that differ from position to position and cover every value.
std::string TestBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = char(x);
  }
  return bytes;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Call(std::string_view operation, std::string_view arguments) {
  return std::string(
             "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><NS1:") +
         std::string(operation) + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" + std::string(arguments) +
         "</NS1:" + std::string(operation) + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

HttpHeaders ActionFor(std::string_view operation) {
  return {{"SOAPAction", "\"urn:NorvoTransferIntf-INorvoTransfer#" + std::string(operation) + "\""},
          {"Content-Type", "text/xml"}};
}

// The text of the first element named `name`, with the character references the
// service writes for line ends removed.
std::string ElementText(const std::string& xml, std::string_view name) {
  std::string openTag(1, '<'), closeTag(2, '<');
  closeTag[1] = '/';
  openTag.append(name);
  closeTag.append(name).push_back('>');
  size_t open = xml.find(openTag);
  if (open == std::string::npos) throw std::runtime_error("no element " + openTag);
  size_t start = xml.find('>', open) + 1;
  size_t end = xml.find(closeTag, start);
  std::string out;
  out.reserve(end - start);
  for (size_t at = start; at < end;) {
    size_t ref = xml.find("&#13;", at);
    if (ref == std::string::npos || ref > end) ref = end;
    out.append(xml, at, ref - at);
    at = ref + 5;
  }
  return out;
}

class LargeTransfer : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    server_ = MakeWebServer(GetParam());
    server_->Start(data_.Path());
  }
  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, LargeTransfer, ::testing::Values("lighttpd", "apache"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(LargeTransfer, DownloadOf64MiBArrivesWhole) {
  const std::string bytes = TestBytes(kSize);
  std::ofstream(data_.Path() / "big.bin", std::ios::binary) << bytes;

  HttpResponse r = HttpPost(server_->Port(), "/soap/INorvoTransfer", ActionFor("Download"),
                            Call("Download", "<Arq xsi:type=\"xsd:string\">big.bin</Arq>"));
  ASSERT_EQ(r.status, 200) << r.raw.substr(0, 600);
  EXPECT_EQ(r.Header("Content-Type").value_or(""), "text/xml");
  const std::string received = DecodeBase64(ElementText(r.body, "return"));
  ASSERT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes) << "downloaded bytes differ";
}

TEST_P(LargeTransfer, UploadOf64MiBArrivesWhole) {
  const std::string bytes = TestBytes(kSize);
  HttpResponse r = HttpPost(server_->Port(), "/soap/INorvoTransfer", ActionFor("Upload"),
                            Call("Upload", "<Arq xsi:type=\"xsd:string\">up.bin</Arq><Data xsi:type=\"xsd:base64Binary\">" +
                                               EncodeBase64(bytes) + "</Data>"));
  ASSERT_EQ(r.status, 200) << r.raw.substr(0, 600);
  EXPECT_NE(r.body.find("UploadResponse"), std::string::npos) << r.body.substr(0, 600);
  const std::string written = ReadFile(data_.Path() / "up.bin");
  ASSERT_EQ(written.size(), bytes.size());
  EXPECT_TRUE(written == bytes) << "uploaded bytes differ";
}

}  // namespace
}  // namespace norvo::e2e
