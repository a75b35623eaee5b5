// The transfer operations through the executable: a round trip, faults of the operation,
// binding failures and the mustUnderstand fault.
#include <gtest/gtest.h>

#include "soapcgi_fixture.h"
#include "cgi/RouteAnswers.h"
#include "soap/ScalarText.h"

using namespace norvo;
using namespace norvo::soapcgi;

namespace {

std::string FileBytes(std::size_t n) {
  std::string s(n, '\0');
  // The cast keeps the low eight bits. The i / 7 term stops the bytes from repeating after 256:
  // byte 0 is 0, while byte 256 is 7936 + 36 = 7972, cut to 36, so a shift by 256 changes the
  // content.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + i / 7);
  return s;
}

std::string Base64(const std::string& bytes) {
  return EncodeBase64Text(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string Unbase64(const std::string& text) {
  const std::vector<uint8_t> b = DecodeBase64Text(text);
  // Built from iterators rather than as a C string, because byte 0 of FileBytes is zero and would
  // end a C string at once.
  return std::string(b.begin(), b.end());
}

}  // namespace

// The three calls share one directory and depend on their order: the upload creates the file that
// the listing and the download then read.
TEST(SoapCgi, ListDownloadUploadRoundTrip) {
  TempDir dir("norvo-soapcgi");
  const std::string content = FileBytes(200000);  // many Base64 lines, streamed

  SoapCall upload;
  upload.workingDirectory = dir.Path();
  // The action is quoted here and unquoted in the listing call, so both spellings must bind.
  upload.action = std::string("\"") + kTransferAction + "#Upload\"";
  upload.body = Envelope(Operation(
      "Upload", "<Arq xsi:type=\"xsd:string\">up &amp; down.bin</Arq>"
                "<Data xsi:type=\"xsd:base64Binary\">" + Base64(content) + "</Data>"));
  CgiAnswer a = Post(upload);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.Header("Content-Type"), "text/xml");
  {
    auto doc = ParseXml(a.body);
    const XmlElement* r = Find(*doc->DocumentElement(), "UploadResponse");
    ASSERT_NE(r, nullptr) << a.body;
    EXPECT_EQ(r->ChildCount(), 0u);
  }
  EXPECT_EQ(Slurp(dir / "up & down.bin"), content);

  SoapCall list;
  list.workingDirectory = dir.Path();
  // This path names no interface, so the action alone can bind the call; the binding test below
  // shows "/soap" failing without one.
  list.path = "/soap";
  list.action = std::string(kTransferAction) + "#AvailableFiles";
  list.body = Envelope(Operation("AvailableFiles", "<Folder></Folder>"));
  a = Post(list);
  EXPECT_EQ(a.status, "200 OK");
  {
    auto doc = ParseXml(a.body);
    const XmlElement* ret = Find(*doc->DocumentElement(), "return");
    ASSERT_NE(ret, nullptr) << a.body;
    // The upload is the one file put into the directory, hence the length 1. The prefix NS2 is
    // compared as text, too.
    EXPECT_EQ(ret->FindAttribute("SOAP-ENC:arrayType")->value, "NS2:TRemoteFile[1]");
    EXPECT_EQ(TextOf(Find(*doc->DocumentElement(), "Name")), "up & down.bin");
    EXPECT_EQ(TextOf(Find(*doc->DocumentElement(), "Size")), "200000");
  }

  // Bound by path (no SOAPAction); the operation comes from the Body.
  SoapCall download;
  download.workingDirectory = dir.Path();
  download.body = Envelope(Operation("Download", "<Arq>up &amp; down.bin</Arq>"));
  a = Post(download);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.Header("Content-Type"), "text/xml");
  auto doc = ParseXml(a.body);
  const XmlElement* ret = Find(*doc->DocumentElement(), "return");
  // The answer carries the whole file as Base64, so a failure prints just its first 500
  // characters.
  ASSERT_NE(ret, nullptr) << a.body.substr(0, 500);
  EXPECT_EQ(ret->FindAttribute("xsi:type")->value, "xsd:base64Binary");
  EXPECT_EQ(Unbase64(TextOf(ret)), content);
}

// The call binds and the operation itself fails, so the status stays 200; a call that cannot be
// bound gets 500 in the next test.
TEST(SoapCgi, FileErrorIsAFaultWithStatus200) {
  TempDir dir("norvo-soapcgi");
  SoapCall call;
  call.workingDirectory = dir.Path();
  call.action = std::string(kTransferAction) + "#Download";
  call.body = Envelope(Operation("Download", "<Arq>missing&amp;.txt</Arq>"));
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.Header("Content-Type"), "text/xml");
  auto doc = ParseXml(a.body);
  const XmlElement* fault = Find(*doc->DocumentElement(), "Fault");
  ASSERT_NE(fault, nullptr) << a.body;
  const std::vector<XmlElement*> parts = fault->ChildElements();
  // Fatal on a mismatch, because the indexes 0 to 2 below need three elements. Their order is part
  // of the expectation.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]->QualifiedName(), "faultactor");
  EXPECT_EQ(parts[0]->ChildCount(), 0u);
  EXPECT_EQ(parts[1]->QualifiedName(), "faultcode");
  EXPECT_EQ(TextOf(parts[1]), "SOAP-ENV:Server");
  EXPECT_EQ(parts[2]->QualifiedName(), "faultstring");
  // Searching backwards from position 0 gives 0 only if the text starts with this prefix; what
  // follows it is left open. The name holds a plain "&", decoded from the request.
  EXPECT_EQ(TextOf(parts[2]).rfind("Cannot open file \"" + (dir / "missing&.txt") + "\". ", 0), 0u)
      << TextOf(parts[2]);
  EXPECT_EQ(Find(*fault, "detail"), nullptr);
  // The fault's Body has no encoding style.
  EXPECT_TRUE(Find(*doc->DocumentElement(), "Body")->Attributes().empty());
}

TEST(SoapCgi, BindingFailuresGetTheFallbackFault) {
  struct Case {
    std::string action;
    std::string path;
    std::string message;
  };
  // A non-empty action decides alone: the first row fails although its path binds elsewhere in
  // these tests. The second row has the namespace in lower case, so case counts. An action of just
  // two quotes is treated as absent, and the message then names the URL. The last row reaches a
  // known interface that has no class behind it.
  const Case cases[] = {
      {"urn:unknown", "/soap/INorvoTransfer", "No interface  registered for soap action 'urn:unknown'"},
      {"urn:norvotransferintf-inorvotransfer#Download", "/soap",
       "No interface  registered for soap action 'urn:norvotransferintf-inorvotransfer#Download'"},
      {"", "/soap", "No interface  registered for URL '/soap'"},
      {"\"\"", "/soap/<x>&", "No interface  registered for URL '/soap/&lt;x&gt;&amp;'"},
      {"", "/soap/InquireSoap",
       "No invokable class registered that implements interface inquire_v1.InquireSoap of "
       "(soap action/path) /soap/InquireSoap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.path);
    SoapCall call;
    call.action = c.action;
    call.path = c.path;
    call.body = Envelope(Operation("Download", "<Arq>x</Arq>"));
    const CgiAnswer a = Post(call);
    EXPECT_EQ(a.status, "500 Internal Server Error");
    EXPECT_EQ(a.Header("Content-Type"), "text/xml");
    // The raw text is compared, with its blanks and mixed quotes, so the expected messages are
    // written already escaped: the path "/soap/<x>&" appears as "/soap/&lt;x&gt;&amp;".
    EXPECT_EQ(a.body,
              "<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope "
              "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" ><SOAP-ENV:Body> "
              "<SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
                  c.message + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  }
}

TEST(SoapCgi, MustUnderstandHeaderIsAFaultWithDetail) {
  SoapCall call;
  call.body = Envelope(Operation("Download", "<Arq>x</Arq>"),
                       "<a:Auth xmlns:a=\"urn:a\" SOAP-ENV:mustUnderstand=\"1\">k</a:Auth>");
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  auto doc = ParseXml(a.body);
  const XmlElement* fault = Find(*doc->DocumentElement(), "Fault");
  ASSERT_NE(fault, nullptr) << a.body;
  EXPECT_EQ(TextOf(Find(*fault, "faultcode")), "SOAP-ENV:MustUnderstand");
  // The message gives the local name Auth, without the prefix "a" that the request uses.
  EXPECT_EQ(TextOf(Find(*fault, "faultstring")),
            "Soap header Auth with attribute 'mustUnderstand' set to true was not handled");
  const XmlElement* detail = Find(*fault, "detail");
  ASSERT_NE(detail, nullptr);
  const XmlElement* inner = detail->FirstChildElement();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->QualifiedName(), "NS1:ERemotableException");
  // The name check above fixes only the prefix as text; this one proves that NS1 is bound to the
  // right namespace.
  EXPECT_EQ(inner->NamespaceURI(), "urn:InvokeRegistry");
  EXPECT_EQ(inner->FindAttribute("xsi:type")->value, "NS1:ERemotableException");
}

TEST(SoapCgi, PublisherInterfaceOverSoap) {
  SoapCall call;
  call.path = "/soap/IWSDLPublish";
  // The operation is found by its local name, so an unrelated namespace does no harm.
  call.body = Envelope("<p:GetPortTypeList xmlns:p=\"urn:any\"/>");
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  auto doc = ParseXml(a.body);
  const XmlElement* ret = Find(*doc->DocumentElement(), "return");
  ASSERT_NE(ret, nullptr) << a.body;
  EXPECT_EQ(ret->FindAttribute("xsi:type")->value, "SOAP-ENC:Array");
  std::vector<std::string> names;
  for (const XmlElement* item : ret->ChildElements()) {
    EXPECT_EQ(item->FindAttribute("xsi:type")->value, "xsd:string");
    names.push_back(TextOf(item));
  }
  // The declared length must equal the number of items read, for example "xsd:string[2]" for two
  // names. The count itself is not fixed, so registering another interface does not break the
  // test.
  EXPECT_EQ(ret->FindAttribute("SOAP-ENC:arrayType")->value,
            "xsd:string[" + std::to_string(names.size()) + "]");
  EXPECT_NE(std::find(names.begin(), names.end(), "INorvoTransfer"), names.end()) << a.body;
}

TEST(SoapCgi, GetOfTheEndpointGivesThePage) {
  // Runs the executable directly with an empty input, since a GET carries no envelope. The same
  // path that takes SOAP calls by POST must give a page here.
  const CgiResult r = RunCgi(CgiRequestEnv("GET", "/soap/INorvoTransfer"), "");
  const CgiAnswer a = ParseCgiOutput(r.out);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_TRUE(ServiceInfoPageAnswered(a)) << a.body.substr(0, 200);
}
