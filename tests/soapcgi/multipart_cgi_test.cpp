// multipart/related requests through the executable: replies in multipart form when the
// call fails before its operation, plain replies otherwise, and no attachment file left.
#include <gtest/gtest.h>

#include "soapcgi_fixture.h"

using namespace norvo;
using namespace norvo::soapcgi;

namespace {

// The reply uses this one value as the root part's Content-ID, as its Content-Location and, in
// angle brackets, as the start parameter of the content type.
constexpr char kRoot[] = "http://www.norvotransfer.net/rootpart.xml";

// One envelope and one attachment, divided by xyz, so the call's content type has to name that
// boundary. The CRLF before the closing delimiter is not part of the attachment.
std::string Multipart(const std::string& envelope, const std::string& attachment) {
  return "--xyz\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" + envelope +
         "\r\n--xyz\r\nContent-Type: application/octet-stream\r\nContent-ID: <att1>\r\n\r\n" +
         attachment + "\r\n--xyz--\r\n";
}

// Looks for anything left in the folder that TMPDIR names; meaningful only if the test created
// that folder itself.
bool DirEmpty(const TempDir& dir) {
  return std::filesystem::is_empty(dir.Path());
}

}  // namespace

TEST(SoapCgiMultipart, FailureBeforeTheOperationGetsAMultipartReply) {
  TempDir tmp("norvo-soapcgi-tmp");
  SoapCall call;
  call.contentType = "multipart/related; type=\"text/xml\"; boundary=xyz";
  // The method name has an s too many, which makes the call fail before an operation runs. The
  // attachment is 9 bytes, 8 letters and one control byte, and the reply must announce just that
  // length.
  call.body = Multipart(Envelope(Operation("Downloads", "<Arq>x</Arq>")), "ATTACHED\x01");
  call.extraEnv = {{"TMPDIR", tmp.Path()}};
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.Header("Content-Type"),
            std::string("multipart/related; boundary=MIME_boundary; start=\"<") + kRoot + ">\"");
  EXPECT_EQ(a.Header("MIME-Version"), "1.0");

  // This reply opens with a line break before its first delimiter; the fallback for a binding
  // failure does not. The text stops where the digits of the length begin.
  const std::string head = std::string("\r\n--MIME_boundary\r\nContent-Type: text/xml\r\n") +
                           "Content-ID: <" + kRoot + ">\r\nContent-Location: " + kRoot +
                           "\r\nContent-Length: ";
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  ASSERT_EQ(a.body.rfind(head, 0), 0u) << a.body.substr(0, 300);
  const std::size_t lengthEnd = a.body.find("\r\n\r\n", head.size());
  // The digits lie between the end of head and the blank line. The envelope is then cut out by the
  // announced length, not by looking for its end tag, so a wrong length spoils the XML or the tail
  // compared below.
  const std::size_t envelopeSize = std::stoul(a.body.substr(head.size(), lengthEnd - head.size()));
  const std::string envelope = a.body.substr(lengthEnd + 4, envelopeSize);
  auto doc = ParseXml(envelope);
  EXPECT_EQ(TextOf(Find(*doc->DocumentElement(), "faultstring")),
            "No method named 'Downloads' is supported by interface 'INorvoTransfer'");
  // Two line breaks in a row: one that the reply adds after the envelope and one that belongs to
  // the next delimiter.
  EXPECT_EQ(a.body.substr(lengthEnd + 4 + envelopeSize),
            "\r\n\r\n--MIME_boundary\r\nContent-ID: <att1>\r\nContent-Length: 9\r\n"
            "Content-Type: application/octet-stream\r\n\r\nATTACHED\x01\r\n--MIME_boundary--");
  EXPECT_TRUE(DirEmpty(tmp)) << "attachment files are removed when the request ends";
}

TEST(SoapCgiMultipart, BindingFailureGetsTheMultipartFallback) {
  TempDir tmp("norvo-soapcgi-tmp");
  SoapCall call;
  // No interface is registered under this path, so the call fails before its method is even looked
  // up.
  call.path = "/soap";
  call.contentType = "multipart/related; boundary=xyz";
  call.body = Multipart(Envelope(Operation("Download", "<Arq>x</Arq>")), "A");
  call.extraEnv = {{"TMPDIR", tmp.Path()}};
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "500 Internal Server Error");
  EXPECT_EQ(a.Header("MIME-Version"), "1.0");
  // Compared byte for byte, and its size gives the expected Content-Length below, so odd spacing
  // such as the double blank after "interface" has to stay.
  const std::string fault =
      "<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" ><SOAP-ENV:Body> "
      "<SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>No interface  "
      "registered for URL '/soap'</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // The closing delimiter follows the fault directly: in this fallback the request's attachment is
  // not sent back.
  EXPECT_EQ(a.body, std::string("--MIME_boundary\r\nContent-Type: text/xml\r\nContent-ID: <") +
                        kRoot + ">\r\nContent-Location: " + kRoot + "\r\nContent-Length: " +
                        std::to_string(fault.size()) + "\r\n\r\n" + fault +
                        "\r\n\r\n--MIME_boundary--");
  EXPECT_TRUE(DirEmpty(tmp));
}

// A multipart request alone does not lead to a multipart reply. The operation succeeds without
// using the attachment, and the answer is an ordinary envelope.
TEST(SoapCgiMultipart, SuccessfulCallIsAnsweredPlain) {
  TempDir tmp("norvo-soapcgi-tmp");
  TempDir work("norvo-soapcgi-work");
  Spit(work / "f.txt", "abc");
  SoapCall call;
  call.workingDirectory = work.Path();
  call.contentType = "multipart/related; boundary=xyz";
  call.body = Multipart(Envelope(Operation("Download", "<Arq>f.txt</Arq>")), "A");
  call.extraEnv = {{"TMPDIR", tmp.Path()}};
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.Header("Content-Type"), "text/xml");
  EXPECT_FALSE(a.HasHeader("MIME-Version"));
  auto doc = ParseXml(a.body);
  // YWJj is the Base64 text of abc, the content written to f.txt above.
  EXPECT_EQ(TextOf(Find(*doc->DocumentElement(), "return")), "YWJj");
  EXPECT_TRUE(DirEmpty(tmp));
}

TEST(SoapCgiMultipart, BodiesThatCannotBeTakenApartGetAClearFault) {
  TempDir tmp("norvo-soapcgi-tmp");
  struct Case {
    std::string contentType;
    std::string body;
    std::string message;
  };
  // The first case has delimiters but no boundary parameter, the second a boundary that does not
  // occur in the body, and the third an empty body, which gets the same message as the second.
  const Case cases[] = {
      {"multipart/related", "--xyz\r\n", "Invalid multipart/related request: no boundary in the content type"},
      {"multipart/related; boundary=xyz", "no parts at all",
       "Invalid multipart/related request: boundary 'xyz' not found"},
      {"multipart/related; boundary=xyz", "", "Invalid multipart/related request: boundary 'xyz' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType + " / " + c.body);
    SoapCall call;
    call.contentType = c.contentType;
    call.body = c.body;
    call.extraEnv = {{"TMPDIR", tmp.Path()}};
    CgiResult raw;
    const CgiAnswer a = Post(call, &raw);
    // A malformed body must end in an answer, not in a signal; Post keeps this detail only in the
    // raw result.
    EXPECT_EQ(raw.termSignal, 0);
    EXPECT_EQ(a.status, "500 Internal Server Error");
    EXPECT_NE(a.body.find("<faultstring>" + c.message + "</faultstring>"), std::string::npos)
        << a.body;
  }
  // All cases share one temporary folder, so a file left by any of them is found here.
  EXPECT_TRUE(DirEmpty(tmp));
}

TEST(SoapCgiMultipart, UnwritableTemporaryDirectory) {
  SoapCall call;
  call.contentType = "multipart/related; boundary=xyz";
  call.body = Multipart(Envelope(Operation("Download", "<Arq>x</Arq>")), "A");
  // The folder does not exist, so no attachment file can be created and the call fails before
  // Download is tried.
  call.extraEnv = {{"TMPDIR", "/nonexistent-norvo-tmp"}};
#ifdef _WIN32
  // Windows takes the temporary folder from TMP, then TEMP.
  call.extraEnv = {{"TMP", "/nonexistent-norvo-tmp"}, {"TEMP", "/nonexistent-norvo-tmp"}};
#endif
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "500 Internal Server Error");
  EXPECT_NE(a.body.find("<faultstring>No access to temporary file</faultstring>"), std::string::npos);
}

TEST(SoapCgiMultipart, OtherLetterCaseIsNotMultipart) {
  SoapCall call;
  // The media type is matched with its letter case, so this spelling is handled like any other
  // body despite its valid boundary.
  call.contentType = "Multipart/Related; boundary=xyz";
  call.body = Multipart(Envelope(Operation("Download", "<Arq>x</Arq>")), "A");
  const CgiAnswer a = Post(call);
  // The whole body goes to the XML parser, which rejects it: a plain fault.
  EXPECT_EQ(a.status, "200 OK");
  // The type also shows that the fault was not wrapped in multipart form.
  EXPECT_EQ(a.Header("Content-Type"), "text/xml");
  EXPECT_NE(a.body.find("<faultcode>SOAP-ENV:Server</faultcode>"), std::string::npos);
}
