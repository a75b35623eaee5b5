// The client's answer reader against the legal forms a server of the contract may send:
// prefixes, multi-reference values inside the response element or under the Body, with
// and without xsi:type, CR LF, LF or no line breaks in the Base64 text; each answer fed
// whole, byte by byte and in odd pieces, so that every piece boundary is crossed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/AnswerReader.h"
#include "client/ClientErrors.h"

namespace norvo::client {
namespace {

// Appends, because the value may arrive in several Write calls. The bytes are copied with their
// count, so zero bytes are kept and the caller's buffer is not needed after the call.
struct CollectingSink : ByteSink {
  std::string bytes;
  void Write(const std::uint8_t* data, std::size_t count) override {
    bytes.append(reinterpret_cast<const char*>(data), count);
  }
};

// Being a char array, it cannot be added to a string literal, so each expression that uses it
// starts from a std::string.
constexpr const char kSoap11[] = "http://schemas.xmlsoap.org/soap/envelope/";

// An envelope with the usual declarations and `body` inside SOAP-ENV:Body.
std::string Answer(const std::string& body) {
  // The fragments passed in rely on the xsd, xsi and SOAP-ENC prefixes declared here. The body is
  // inserted as it stands, so callers must already have escaped it.
  return std::string("<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kSoap11 +
         "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// NS1 is declared on the element itself and there is no default namespace, so children such as
// <return> belong to no namespace.
std::string Response(const std::string& content) {
  return "<NS1:DownloadResponse xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" + content +
         "</NS1:DownloadResponse>";
}

// 120 bytes ("abc" repeated) give two Base64 lines and part of a third.
const std::string kBytes = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "abc";
  return s;
}();
// Their Base64 text in 76-character lines.
std::string Base64Lines(const std::string& lineBreak) {
  std::string text;
  // "abc" encodes to "YWJj" without padding, so 40 repetitions give exactly the encoding of
  // kBytes: 160 characters.
  const std::string full = [] {
    std::string t;
    for (int i = 0; i < 40; ++i) t += "YWJj";
    return t;
  }();
  for (std::size_t at = 0; at < full.size(); at += 76) {
    text += full.substr(at, 76);
    // A break follows full lines only. The 160 characters split into 76, 76 and 8, which gives two
    // breaks and none after the last 8.
    if (at + 76 <= full.size()) text += lineBreak;
  }
  return text;
}

// Feeding plans: whole, one byte at a time, odd pieces.
const std::vector<std::size_t> kPieceSizes = {0, 1, 2, 7, 64};

// A size of 0 stands for the whole answer in one call. It needs its own branch, since a step of 0
// would never advance the loop below.
void FeedInPieces(AnswerReader& reader, const std::string& answer, std::size_t piece) {
  if (piece == 0) {
    reader.Feed(answer);
    return;
  }
  // substr cuts the last piece at the end of the answer, so the size need not divide the length.
  // For an empty answer the loop makes no Feed call at all, and Finish alone has to notice it.
  for (std::size_t at = 0; at < answer.size(); at += piece)
    reader.Feed(std::string_view(answer).substr(at, piece));
}

// The bytes field holds the decoded value, not the Base64 text that stands in the answer.
struct ValueCase {
  const char* name;
  std::string answer;
  std::string bytes;
};

// The truncation test takes the first entry by index, so a complete, ordinary answer has to stay
// in front. In the reference case &#89; is the letter Y, which makes the text YWJj, or "abc". In
// the decoy case QQ== is "A" and Qg== is "B", so a reader that took the first element with an id,
// instead of the one the href names, would deliver "A".
std::vector<ValueCase> ValueCases() {
  return {
      {"service form", Answer(Response("<return xsi:type=\"xsd:base64Binary\">" +
                                       Base64Lines("&#13;\n") + "</return>")),
       kBytes},
      {"no type, LF lines", Answer(Response("<return>" + Base64Lines("\n") + "</return>")), kBytes},
      {"raw CR LF lines", Answer(Response("<return>" + Base64Lines("\r\n") + "</return>")), kBytes},
      {"one line", Answer(Response("<return>" + Base64Lines("") + "</return>")), kBytes},
      {"hex reference line breaks", Answer(Response("<return>" + Base64Lines("&#xD;&#xA;") + "</return>")),
       kBytes},
      {"reference to an alphabet character", Answer(Response("<return>&#89;WJj</return>")), "abc"},
      {"CDATA", Answer(Response("<return><![CDATA[" + Base64Lines("\n") + "]]></return>")), kBytes},
      {"other prefixes",
       std::string("<soap:Envelope xmlns:soap=\"") + kSoap11 + "\"><soap:Body><m:DownloadResponse "
       "xmlns:m=\"urn:x\"><result xmlns:t=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "t:type=\"b:base64Binary\" xmlns:b=\"http://www.w3.org/2001/XMLSchema\">YWJj</result>"
       "</m:DownloadResponse></soap:Body></soap:Envelope>",
       "abc"},
      {"default namespace",
       std::string("<Envelope xmlns=\"") + kSoap11 + "\"><Body><DownloadResponse xmlns=\"\">"
       "<return>YWJj</return></DownloadResponse></Body></Envelope>",
       "abc"},
      {"multi-ref inside the response",
       Answer(Response("<return href=\"#1\"/><item id=\"1\" xsi:type=\"xsd:base64Binary\">YWJj</item>")),
       "abc"},
      {"multi-ref under the Body",
       Answer(Response("<return href=\"#id0\"/>") + "<x:bytes id=\"id0\" xmlns:x=\"urn:y\">" +
              Base64Lines("\n") + "</x:bytes>"),
       kBytes},
      {"decoy id before the value", Answer(Response("<return href=\"#2\"/><a id=\"1\">QQ==</a><b id=\"2\">Qg==</b>")),
       "B"},
      {"header and white space",
       std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kSoap11 + "\">\n  <SOAP-ENV:Header>"
       "<h>ignored</h></SOAP-ENV:Header>\n  <SOAP-ENV:Body>\n    <r:DownloadResponse xmlns:r=\"urn:z\">\n"
       "      <return>\n" + Base64Lines("\n") + "\n      </return>\n    </r:DownloadResponse>\n"
       "  </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n",
       kBytes},
      {"empty value", Answer(Response("<return xsi:type=\"xsd:base64Binary\"></return>")), ""},
      {"empty element", Answer(Response("<return/>")), ""},
  };
}

// Runs every form with every piece size, so a result that depends on where a tag, a character
// reference or a group of four Base64 characters is split shows up under its own trace.
TEST(AnswerReader, ReadsTheValueInEveryLegalForm) {
  for (const ValueCase& c : ValueCases()) {
    for (std::size_t piece : kPieceSizes) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      CollectingSink sink;
      // A reader holds the state of one answer, so each run gets a new one. It is given a pointer
      // to the sink, which is declared first and therefore destroyed last.
      AnswerReader reader(&sink);
      try {
        FeedInPieces(reader, c.answer, piece);
        reader.Finish();
      } catch (const ClientError& e) {
        ADD_FAILURE() << e.what();
        // After a failure the sink may hold only part of the value, and comparing it would just
        // add a second message for the same cause.
        continue;
      }
      EXPECT_EQ(sink.bytes, c.bytes);
      // The count is of decoded bytes: 120 for kBytes, although its text has 160 characters plus
      // line breaks.
      EXPECT_EQ(reader.ValueBytes(), c.bytes.size());
    }
  }
}

// The status separates a fault reported by the service (kExitFault) from an answer that cannot be
// used (kExitTransport). Both come as a ClientError, so the type of the exception alone does not
// tell them apart.
struct FailureCase {
  const char* name;
  std::string answer;
  ExitStatus status;
  std::string message;  // a part of it
};

std::vector<FailureCase> FailureCases() {
  const std::string serviceFault =
      Answer("<SOAP-ENV:Fault><faultactor/><faultcode>SOAP-ENV:Server</faultcode><faultstring>"
             "Cannot open file \"/d/x\". No such file or directory</faultstring></SOAP-ENV:Fault>");
  // Some rows pin down which complaint wins. "a page" is also cut off, yet the wrong root element
  // is what gets reported. The fault in namespace urn:q still counts as a fault, and without a
  // faultstring its faultcode goes into the message. In the fallback fault, &lt; must come out as
  // < and the double space must survive.
  return {
      {"service fault", serviceFault, kExitFault, "Cannot open file \"/d/x\". No such file or directory"},
      {"fallback fault",
       std::string("<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
           kSoap11 + "\" ><SOAP-ENV:Body> <SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode>"
           "<faultstring>No interface  registered for soap action 'x&lt;'</faultstring></SOAP-ENV:Fault>"
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
       kExitFault, "No interface  registered for soap action 'x<'"},
      {"fault without faultstring", Answer("<s:Fault xmlns:s=\"urn:q\"><faultcode>s:Client</faultcode></s:Fault>"),
       kExitFault, "the service answered with the fault s:Client"},
      {"a page", "<html><body>Not Found", kExitTransport, "not a SOAP 1.1 envelope"},
      {"not XML", "<SOAP-ENV:Envelope", kExitTransport, "not well-formed"},
      {"plain text", "Internal error", kExitTransport, "not well-formed"},
      {"empty", "", kExitTransport, "incomplete"},
      {"other root", "<html/>", kExitTransport, "not a SOAP 1.1 envelope"},
      {"SOAP 1.2 envelope",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
       kExitTransport, "not a SOAP 1.1 envelope"},
      {"no Body", std::string("<e:Envelope xmlns:e=\"") + kSoap11 + "\"><e:Header/></e:Envelope>",
       kExitTransport, "no SOAP Body"},
      {"empty Body", Answer(""), kExitTransport, "no response element"},
      {"no value", Answer(Response("")), kExitTransport, "holds no value"},
      {"reference to nothing", Answer(Response("<return href=\"#9\"/><a id=\"1\">QQ==</a>")),
       kExitTransport, "\"#9\""},
      {"reference outside the answer", Answer(Response("<return href=\"cid:part1\"/>")),
       kExitTransport, "cid:part1"},
      {"value with elements", Answer(Response("<return><item>65</item></return>")), kExitTransport,
       "not Base64 text"},
      {"undefined entity", Answer(Response("<return>QQ&nbsp;==</return>")), kExitTransport, "entity"},
      {"document type",
       "<!DOCTYPE x [<!ENTITY a \"b\">]><x/>", kExitTransport, "document type declaration"},
  };
}

// Feed and Finish share one try block because the failure may surface in either, depending on the
// piece size. What must not vary with the pieces is the status and the message.
TEST(AnswerReader, TellsFaultsFromAnswersThatAreNoEnvelope) {
  for (const FailureCase& c : FailureCases()) {
    for (std::size_t piece : kPieceSizes) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      CollectingSink sink;
      AnswerReader reader(&sink);
      try {
        FeedInPieces(reader, c.answer, piece);
        reader.Finish();
        // Reached only when neither call threw. It records the failure and lets the loop go on to
        // the next piece size.
        ADD_FAILURE() << "no failure";
      } catch (const ClientError& e) {
        EXPECT_EQ(e.Status(), c.status) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
}

// Every answer cut short fails, wherever the cut falls, and never as a fault.
TEST(AnswerReader, EveryTruncatedAnswerIsAProtocolFailure) {
  const std::string answer = ValueCases()[0].answer;
  // Runs from nothing at all to everything but the last character. With only the final ">" gone
  // the value itself is complete, and the answer must still be refused, so a reader may not report
  // success before the envelope is closed.
  for (std::size_t cut = 0; cut < answer.size(); ++cut) {
    CollectingSink sink;
    AnswerReader reader(&sink);
    try {
      reader.Feed(std::string_view(answer).substr(0, cut));
      reader.Finish();
      ADD_FAILURE() << "accepted the first " << cut << " bytes";
    } catch (const ClientError& e) {
      // A cut-off answer must not carry the fault status, which would tell the user that the
      // service had refused the request.
      EXPECT_EQ(e.Status(), kExitTransport) << cut << ": " << e.what();
    }
  }
}

// Without a sink the response element stays available after Finish. The prefix is resolved:
// NS1:UploadResponse is split into its local name and its namespace. An element without children
// is accepted here, whereas the "no value" case above, which has a sink, fails.
TEST(AnswerReader, KeepsTheResponseTreeWithoutAValueSink) {
  AnswerReader reader;
  reader.Feed(Answer("<NS1:UploadResponse xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\"/>"));
  reader.Finish();
  EXPECT_EQ(reader.Response().local, "UploadResponse");
  EXPECT_EQ(reader.Response().ns, "urn:NorvoTransferIntf-INorvoTransfer");
  EXPECT_TRUE(reader.Response().children.empty());
}

}  // namespace
}  // namespace norvo::client
