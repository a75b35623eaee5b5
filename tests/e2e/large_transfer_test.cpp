// End-to-end tests of large transfers through lighttpd, Apache httpd and nginx: a 64 MiB file
// travels whole in both directions, with the answer passed on while the program writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/Base64.h"
#include "e2e/HttpClient.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

// Sends one 64 MiB pattern through a real web server, once as a download and once as an upload,
// with both tests repeated for the entries of kWebServers. SetUp starts the server on a data
// folder of its own, and that folder is where a test plants the file to fetch or looks for the
// file that was stored. Over HTTP the bytes travel as Base64 in a SOAP envelope, so the download
// test cuts the value out with ElementText and decodes it before comparing. Length is asserted
// before content, which tells a cut transfer from a damaged one.
constexpr size_t kSize = size_t(64) << 20;

// The text of the first element named `name`, with the character references the
// service writes for line ends removed.
std::string ElementText(const std::string& xml, std::string_view name) {
  std::string openTag(1, '<'), closeTag(2, '<');
  closeTag[1] = '/';
  // The opening tag is kept without its '>', so "<return" also finds an element that carries
  // attributes; the start of the value is then sought at the next '>'.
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
    // Skips the five characters of the reference. In "QUJD&#13;\nREVG" the first pass copies
    // "QUJD" and goes on at 9, so the line feed stays in the result. After the last piece this
    // steps past `end`, which ends the loop.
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
  // Declared before server_ and so destroyed after it: the server is gone before its folder.
  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, LargeTransfer, ::testing::ValuesIn(kWebServers),
                         [](const auto& info) { return WebServerTestName(info.param); });

TEST_P(LargeTransfer, DownloadOf64MiBArrivesWhole) {
  const std::string bytes = PatternBytes(kSize);
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // request.
  std::ofstream(data_.Path() / "big.bin", std::ios::binary) << bytes;

  HttpResponse r = HttpPost(server_->Port(), "/soap/INorvoTransfer", ActionFor("Download"),
                            Call("Download", "<Arq xsi:type=\"xsd:string\">big.bin</Arq>"));
  ASSERT_EQ(r.status, 200) << r.raw.substr(0, 600);
  EXPECT_EQ(r.Header("Content-Type").value_or(""), "text/xml");
  const std::string received = DecodeBase64(ElementText(r.body, "return"));
  ASSERT_EQ(received.size(), bytes.size());
  // A plain comparison keeps a failure from printing two strings of 64 MiB.
  EXPECT_TRUE(received == bytes) << "downloaded bytes differ";
}

TEST_P(LargeTransfer, UploadOf64MiBArrivesWhole) {
  const std::string bytes = PatternBytes(kSize);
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
