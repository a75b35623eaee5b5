// multipart/related requests whose root part (the envelope) is parsed while it arrives:
// the answer is the one the request got when the whole body was taken apart before the
// envelope was read. A fault of the framing or of an attachment file comes before a
// binding fault, which comes before a fault of the envelope; the first part is the
// envelope whatever the content type's start names; and nothing changes on disk unless the
// operation runs, whatever inline data came before the failure.
#include "faults/FaultCgi.h"
#include "support/SystemSkips.h"

namespace norvo::faults {
namespace {

::testing::Environment* const kReport = ::testing::AddGlobalTestEnvironment(new FaultCountReport);

constexpr char kBinding[] = "multipart/related; type=\"text/xml\"; boundary=b";
// Writes past this size fail, so an attachment larger than it cannot be held.
constexpr rlim_t kFileLimit = 4 << 20;

std::string Base64Of(const std::string& bytes) {
  return EncodeBase64Text(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The envelope as the root part, then the attachment (none when empty) as <a1>.
std::string Multipart(const std::string& envelope, const std::string& attachment) {
  std::string body = "--b\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" + envelope;
  if (!attachment.empty())
    body += "\r\n--b\r\nContent-ID: <a1>\r\nContent-Type: application/octet-stream\r\n\r\n" + attachment;
  return body + "\r\n--b--\r\n";
}

std::string UploadEnvelope(const std::string& params) {
  return soapcgi::Envelope(soapcgi::Operation("Upload", params));
}

// The text between <faultstring> and </faultstring>, or "" when there is none.
std::string FaultString(const std::string& body) {
  const std::size_t start = body.find("<faultstring>");
  if (start == std::string::npos) return {};
  const std::size_t end = body.find("</faultstring>", start);
  return body.substr(start + 13, end - start - 13);
}

// A folder for the target with an old file in place, and one for TMPDIR.
struct Folders {
  FaultDir target{"norvo-mproot-target"};
  FaultDir temporary{"norvo-mproot-tmp"};
  std::string old = PatternBytes(100 << 10, 7);

  Folders() { Spit(target / "t.bin", old); }
  void ExpectNothingElse() const {
    EXPECT_EQ(Names(target.Path()), std::set<std::string>{"t.bin"});
    EXPECT_EQ(Names(temporary.Path()), std::set<std::string>{});
  }
};

enum class Reply {
  kMultipartFault,  // 200, the converter's fault wrapped with the attachments
  kFallback,        // 500, the fixed fallback fault wrapped as multipart
  kResponse,        // 200, text/xml, the operation's response
};

struct OrderCase {
  const char* name;
  std::string contentType;
  std::string path;
  std::string body;
  Reply reply;
  std::string fault;  // exact, or the start of a parser's message when `prefix`
  bool prefix = false;
  std::string written = {};  // for kResponse: the bytes t.bin holds afterwards
};



TEST(MultipartRoot, FaultsComeInTheOrderOfTheWholeBody) {
  const std::string data = PatternBytes(3 << 20, 3);  // crosses the reader's pieces many times
  const std::string inline_ = "<Data xsi:type=\"xsd:base64Binary\">" + Base64Of(data) + "</Data>";
  const std::string good = UploadEnvelope("<Arq>t.bin</Arq>" + inline_);
  const std::string dataFirst = UploadEnvelope(inline_ + "<Arq>t.bin</Arq>");
  const std::string broken = good.substr(0, good.size() - 1);
  const std::string unknown = soapcgi::Envelope(soapcgi::Operation("Uploads", "<Arq>t.bin</Arq>" + inline_));
  const std::string attached = PatternBytes(3000, 9);
  const std::string tooLarge = PatternBytes(kFileLimit + (1 << 20), 5);  // cannot be written
  const std::string soap = "/soap/INorvoTransfer";
  const std::string noInterface = "No interface  registered for URL '/soap'";
  const std::string noFile = "No access to temporary file";

  const OrderCase cases[] = {
      // The framing before the root part is checked before anything is parsed.
      {"NoBoundaryInTheContentTypeBeforeABrokenEnvelope", "multipart/related", soap,
       Multipart(broken, attached), Reply::kFallback,
       "Invalid multipart/related request: no boundary in the content type"},
      {"NoDelimiterBeforeABrokenEnvelope", kBinding, soap, broken, Reply::kFallback,
       "Invalid multipart/related request: boundary 'b' not found"},
      {"NoDelimiterBeforeAnUnboundCall", kBinding, "/soap", broken, Reply::kFallback,
       "Invalid multipart/related request: boundary 'b' not found"},
      // An attachment that cannot be written, after the envelope: its fault comes first.
      {"AttachmentFileFailsAfterABrokenEnvelope", kBinding, soap, Multipart(broken, tooLarge),
       Reply::kFallback, noFile},
      {"AttachmentFileFailsAfterAnUnknownOperation", kBinding, soap, Multipart(unknown, tooLarge),
       Reply::kFallback, noFile},
      {"AttachmentFileFailsAfterAGoodEnvelope", kBinding, soap, Multipart(good, tooLarge),
       Reply::kFallback, noFile},
      {"AttachmentFileFailsAfterDataBeforeArq", kBinding, soap, Multipart(dataFirst, tooLarge),
       Reply::kFallback, noFile},
      {"AttachmentFileFailsInAnUnboundCall", kBinding, "/soap", Multipart(good, tooLarge),
       Reply::kFallback, noFile},
      // A binding fault comes before a fault of the envelope.
      {"UnboundCallWithABrokenEnvelope", kBinding, "/soap", Multipart(broken, attached),
       Reply::kFallback, noInterface},
      // The framing is sound: the envelope's own fault, with the attachment repeated.
      {"BrokenEnvelope", kBinding, soap, Multipart(broken, attached), Reply::kMultipartFault,
       "unclosed token", true},
      {"EnvelopeCutByADelimiter", kBinding, soap,
       "--b\r\nA: 1\r\n\r\n" + good.substr(0, good.size() / 2) + "\r\n--b\r\nContent-ID: <a1>\r\n\r\n" +
           good.substr(good.size() / 2) + "\r\n--b--",
       Reply::kMultipartFault, "no element found", true},
      {"UnknownOperation", kBinding, soap, Multipart(unknown, attached), Reply::kMultipartFault,
       "No method named 'Uploads' is supported by interface 'INorvoTransfer'"},
      {"RootPartWithoutHeaderLines", kBinding, soap, "--b\r\n\r\n" + good + "\r\n--b--",
       Reply::kMultipartFault, "no element found", true},
      // Calls that succeed: the bytes come inline or from the attachment the envelope names.
      {"InlineDataWithAnAttachment", kBinding, soap, Multipart(good, attached), Reply::kResponse,
       "", false, data},
      {"DataBeforeArq", kBinding, soap, Multipart(dataFirst, ""), Reply::kResponse, "", false, data},
      {"DataFromTheAttachment", kBinding, soap,
       Multipart(UploadEnvelope("<Arq>t.bin</Arq><Data href=\"cid:a1\"/>"), attached),
       Reply::kResponse, "", false, attached},
      // The start parameter is not consulted: the first part is the envelope.
      {"StartNamesTheLaterPart", "multipart/related; type=\"text/xml\"; start=\"<a1>\"; boundary=b", soap,
       Multipart(good, UploadEnvelope("<Arq>t.bin</Arq><Data>QUJD</Data>")), Reply::kResponse, "",
       false, data},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // The attachment that cannot be written needs a file size limit (RLIMIT_FSIZE).
    if (c.fault == noFile) continue;
#endif
    Folders folders;
    FaultCall call{.workingDirectory = folders.target.Path(), .temporaryDirectory = folders.temporary.Path()};
    call.fileSizeLimit = kFileLimit;
    call.contentType = c.contentType;
    call.path = c.path;
    call.bindByPath = true;
    const FaultAnswer a = PostSoap(call, "", c.body);
    ++FaultsInjected();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.err, "");
    const std::string status = c.reply == Reply::kFallback ? "500 Internal Server Error" : "200 OK";
    EXPECT_EQ(a.answer.status, status) << a.answer.body.substr(0, 800);
    const bool multipart = c.reply == Reply::kMultipartFault || c.reply == Reply::kFallback;
    EXPECT_EQ(a.answer.Header("MIME-Version"), multipart ? "1.0" : "");
    EXPECT_EQ(a.answer.Header("Content-Type").rfind("multipart/related", 0) == 0, multipart);
    const std::string fault = FaultString(a.answer.body);
    if (c.prefix) {
      EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    } else {
      EXPECT_EQ(fault, c.fault);
    }
    if (c.reply == Reply::kMultipartFault && c.body.find("Content-ID: <a1>") != std::string::npos &&
        c.body.find(attached) != std::string::npos) {
      EXPECT_NE(a.answer.body.find("Content-ID: <a1>\r\nContent-Length: " + std::to_string(attached.size()) +
                                   "\r\nContent-Type: application/octet-stream\r\n\r\n" + attached),
                std::string::npos)
          << "the attachment is repeated";
    }
    EXPECT_TRUE(Slurp(folders.target / "t.bin") == (c.reply == Reply::kResponse ? c.written : folders.old))
        << "wrong content";
    folders.ExpectNothingElse();
  }
}

}  // namespace
}  // namespace norvo::faults
