// Fault envelopes of the converter and the fixed fallback fault, plain and multipart.
#include <gtest/gtest.h>

#include "encode_fixture.h"
#include "service/Remotable.h"
#include "soap/FaultWriter.h"

using namespace norvo;
using namespace norvo::encodetest;

namespace {

// Builds the whole reply around a fault's inner text. The tests pass this text and the produced
// one through CanonOf before comparing, so a match means equal canonical forms, not equal bytes.
std::string ExpectedFault(const std::string& fault) {
  return "<?xml version=\"1.0\"?>" + kEnvelopeOpen + "<SOAP-ENV:Body><SOAP-ENV:Fault>" + fault +
         "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string FaultText(const std::exception& e) {
  TResponseBody body;
  BuildFault(e, body, kModuleOptions);
  return body.Text();
}

}  // namespace

TEST(Fault, OrdinaryException) {
  // The message carries an ampersand and both angle brackets, which must come out escaped, and
  // double quotes, which may stay as they are in element text.
  const std::string text =
      FaultText(EFOpenError("Cannot open file \"/srv/a&b<c>.txt\". No such file or directory"));
  // With a start position of 0, rfind can match only at the very beginning, so this is a
  // starts-with check on the raw text.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u);
  EXPECT_EQ(CanonOf(text),
            CanonOf(ExpectedFault("<faultactor/><faultcode>SOAP-ENV:Server</faultcode>"
                                  "<faultstring>Cannot open file \"/srv/a&amp;b&lt;c&gt;.txt\". "
                                  "No such file or directory</faultstring>")));
}

TEST(Fault, EmptyMessageAndStandardExceptions) {
  EXPECT_EQ(CanonOf(FaultText(Exception(""))),
            CanonOf(ExpectedFault("<faultactor/><faultcode>SOAP-ENV:Server</faultcode><faultstring/>")));
  EXPECT_EQ(CanonOf(FaultText(std::runtime_error("x"))),
            CanonOf(ExpectedFault("<faultactor/><faultcode>SOAP-ENV:Server</faultcode><faultstring>x</faultstring>")));
}

TEST(Fault, MustUnderstandHasItsCodeAndDetail) {
  // The second argument becomes the fault code after the SOAP-ENV prefix. No actor is given, so
  // faultactor stays empty, and the remotable exception adds a detail element naming its class.
  const ERemotableException e(
      "Soap header Auth with attribute 'mustUnderstand' set to true was not handled",
      "MustUnderstand");
  EXPECT_EQ(CanonOf(FaultText(e)),
            CanonOf(ExpectedFault(
                "<faultactor/><faultcode>SOAP-ENV:MustUnderstand</faultcode>"
                "<faultstring>Soap header Auth with attribute 'mustUnderstand' set to true was "
                "not handled</faultstring>"
                R"(<detail><NS1:ERemotableException xmlns:NS1="urn:InvokeRegistry")"
                R"( xsi:type="NS1:ERemotableException"/></detail>)")));
}

TEST(Fault, RemotableExceptionCarriesItsActor) {
  const ERemotableException e("m", "Client", "http://actor/");
  const std::string canon = CanonOf(FaultText(e));
  // The canonical form shows an element's name, its attributes in braces and its quoted text, so
  // one search covers both values and their order, actor before code.
  EXPECT_NE(canon.find("<faultactor {}>'http://actor/'</><faultcode {}>'SOAP-ENV:Client'</>"),
            std::string::npos)
      << canon;
}

TEST(FallbackFault, ExactTextWithEscaping) {
  // Compared byte for byte, so the spaces between elements and the doubled space in the message
  // count too.
  EXPECT_EQ(FallbackFault("No interface  registered for soap action 'urn:<a>&b'"),
            "<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" ><SOAP-ENV:Body> "
            "<SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>No interface  "
            "registered for soap action 'urn:&lt;a&gt;&amp;b'</faultstring></SOAP-ENV:Fault>"
            "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
  // Well-formed, also for characters outside ASCII.
  EXPECT_NE(CanonOf(FallbackFault("caf\xC3\xA9 <&>")).find("'caf\xC3\xA9 <&>'"), std::string::npos);
}

TEST(FallbackFault, MultipartForm) {
  const std::string fault = FallbackFault("m");
  // Content-Length is the byte size of the plain fallback fault; the line breaks and the closing
  // delimiter after it are not counted.
  EXPECT_EQ(MultipartFallbackFault("m"),
            "--MIME_boundary\r\nContent-Type: text/xml\r\n"
            "Content-ID: <http://www.norvotransfer.net/rootpart.xml>\r\n"
            "Content-Location: http://www.norvotransfer.net/rootpart.xml\r\n"
            "Content-Length: " + std::to_string(fault.size()) + "\r\n\r\n" + fault +
            "\r\n\r\n--MIME_boundary--");
}
