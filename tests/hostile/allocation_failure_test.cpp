// Memory running out at every step of a request: the whole run (request, dispatch, decoding,
// the operation, the answer) is served in process with the n-th allocation failing, for
// every n up to the number the request needs. The run must never end the process, leak,
// or send a broken answer; whatever it sends is a whole answer with its status line.
//
// This program replaces the global operator new: it counts allocations, and fails one
// when armed. Unarmed, it is plain malloc.
// A replacement operator new over malloc is what the standard allows; the compiler cannot
// tell it from a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "host/UWM.h"
#include "host/WebApplication.h"
#include "hostile/HostileExchange.h"

namespace {

long gAllocations = 0;  // counted while armed or counting
long gFailAt = 0;       // 0: never fail
bool gCounting = false;

}  // namespace

void* operator new(std::size_t size) {
  if (gCounting && ++gAllocations == gFailAt) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace norvo;
using namespace norvo::hostile;

namespace {

struct InProcessRequest {
  const char* name;
  std::string method = "POST";
  std::string path = "/soap/INorvoTransfer";
  std::string contentType = "text/xml";
  std::string action;
  std::string body;
};

std::string Envelope(const std::string& body, const std::string& header = "") {
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
         (header.empty() ? "" : "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>") +
         "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string Op(const std::string& name, const std::string& params) {
  return "<NS1:" + name + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" + params +
         "</NS1:" + name + ">";
}

// Collects the output in room reserved before the run, so that the sink itself never
// allocates while allocations are counted (standard output allocates nothing either).
class ReservedOutput : public TOutputSink {
public:
  using TOutputSink::Write;
  ReservedOutput() { text_.reserve(kRoom); }
  void Write(const char* data, size_t count) override {
    if (count == 0) return;
    started_ = true;
    if (text_.size() + count > kRoom) throw EWriteError("test output full");
    text_.append(data, count);
  }
  const std::string& Text() const noexcept { return text_; }

private:
  static constexpr size_t kRoom = 1 << 20;
  std::string text_;
};

// Serves one request with the n-th allocation failing (0: none); returns the output and
// sets `allocations` to the number the run made.
std::string Serve(const InProcessRequest& r, long failAt, long& allocations) {
  TWebApplication app;
  app.RegisterModuleClass<TWM1>();
  TCGIEnvironment env({{"REQUEST_METHOD", r.method},
                       {"PATH_INFO", r.path},
                       {"SERVER_PROTOCOL", "HTTP/1.1"},
                       {"CONTENT_TYPE", r.contentType},
                       {"CONTENT_LENGTH", std::to_string(r.body.size())},
                       {"HTTP_SOAPACTION", r.action}});
  TStringInput input(r.body);
  ReservedOutput output;
  gAllocations = 0;
  gFailAt = failAt;
  gCounting = true;
  app.Run(env, input, output);
  gCounting = false;
  allocations = gAllocations;
  return output.Text();
}

class AllocationFailure : public ::testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() {
    RegisterUnits();  // the registry as at start-up, before anything is counted
  }
};

// 1.5 MB of Base64 in lines of 76 characters: long enough for the parser's large-text
// paths.
std::string LargeBase64() {
  std::string text;
  for (int line = 0; line < 20000; ++line) text += std::string(76, 'Q') + "\r\n";
  return text;
}

// The requests, with their files in `dir`.
std::vector<InProcessRequest> Requests(const std::string& dir) {
  const std::string file = dir + "/d.bin";
  return {
      {"Download", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("Download", "<Arq>" + file + "</Arq>"))},
      {"Upload", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("Upload", "<Arq>" + dir + "/up.bin</Arq><Data>QUJD\r\nREVG</Data>"))},
      {"UploadArrayWithReferences", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("Upload", "<Arq>" + dir + "/up2.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\">"
                             "<i href=\"#1\"/><i>66</i></Data>") + "<v id=\"1\">65</v>")},
      {"Listing", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("AvailableFiles", "<Folder>" + dir + "/</Folder>"))},
      {"MissingFile", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("Download", "<Arq>" + dir + "/none</Arq>"))},
      {"NotWellFormed", "POST", "/soap/INorvoTransfer", "text/xml", "",
       "<?xml version=\"1.0\"?>\n<a><b></a>"},
      {"Doctype", "POST", "/soap/INorvoTransfer", "text/xml", "",
       "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"},
      {"MustUnderstand", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("Download", "<Arq>x</Arq>"), "<h mustUnderstand=\"1\"/>")},
      {"BindingFailure", "POST", "/soap/INorvoTransfer", "text/xml", "urn:unknown",
       Envelope(Op("Download", "<Arq>x</Arq>"))},
      {"MultipartFailingDecode", "POST", "/soap/INorvoTransfer",
       "multipart/related; boundary=B", "",
       "--B\r\nContent-Type: text/xml\r\n\r\n" + Envelope(Op("Downloads", "<Arq>x</Arq>")) +
           "\r\n--B\r\nContent-ID: <a>\r\n\r\nATTACHED\r\n--B--"},
      {"LargeUpload", "POST", "/soap/INorvoTransfer", "text/xml", "",
       Envelope(Op("Upload", "<Arq>" + dir + "/up3.bin</Arq><Data>" + LargeBase64() + "</Data>"))},
      {"EveryKindOfNode", "POST", "/soap/INorvoTransfer", "text/xml", "",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- c --><?pi x?>" +
           Envelope(Op("Download", "<!-- c --><?pi y?><Arq><![CDATA[" + file + "]]>\xE9</Arq>"),
                    "<h href=\"#2\"/>") + "<!-- after -->"},
      {"ServicePage", "GET", "/", "", "", ""},
      {"Wsdl", "GET", "/wsdl/INorvoTransfer", "", "", ""},
  };
}

TEST_P(AllocationFailure, EveryStepOfTheRequest) {
  static TempDir dir("norvo-hostile-alloc");
  static TempDir tmp("norvo-hostile-alloc-tmp");
  Spit(dir / "d.bin", "abc");
#ifdef _WIN32
  _putenv_s("TMP", tmp.Path().c_str());  // GetTempPathW reads TMP first
#else
  setenv("TMPDIR", tmp.Path().c_str(), 1);
#endif
  const InProcessRequest r = Requests(dir.Path())[static_cast<std::size_t>(GetParam())];
  long total = 0;
  const std::string whole = Serve(r, 0, total);
  ASSERT_EQ(whole.rfind("Status: ", 0), 0u) << whole.substr(0, 200);
  ASSERT_GT(total, 0);
  for (long n = 1; n <= total; ++n) {
    long made = 0;
    const std::string out = Serve(r, n, made);
    // Nothing at all may be sent when even the error answer could not be made; anything
    // sent is a whole answer.
    if (out.empty()) continue;
    ASSERT_EQ(out.rfind("Status: ", 0), 0u) << "allocation " << n << ": " << out.substr(0, 200);
    const std::size_t headEnd = out.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << "allocation " << n << ": " << out.substr(0, 300);
    const std::string head = out.substr(0, headEnd + 2);
    const std::size_t at = head.find("Content-Length: ");
    if (at != std::string::npos) {
      const std::size_t length = std::stoul(head.substr(at + 16));
      EXPECT_EQ(length, out.size() - headEnd - 4) << "allocation " << n;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp.Path())) << "attachment files left behind";
}

INSTANTIATE_TEST_SUITE_P(Requests, AllocationFailure,
                         ::testing::Range(0, static_cast<int>(Requests("").size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Requests("")[static_cast<std::size_t>(info.param)].name);
                         });

}  // namespace
