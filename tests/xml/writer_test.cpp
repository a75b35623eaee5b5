// The two writer layouts, escaping, and segment output equal to string output.
#include <gtest/gtest.h>

#include <numeric>

#include "xml/XmlDocument.h"
#include "xml/XmlEscape.h"
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

namespace norvo {
namespace {

// Builds trees through XmlDocument and compares their serialised form with exact strings, in the
// compact and the indented layout. Several tests parse the output again to show that escaping
// loses nothing. For segment output, BuildDocument makes the same tree twice, once with stored
// text and once with an EscapingProducer that generates it on demand. Both start from RawText, so
// the stored string, the produced string and the joined segments must all agree.
TEST(XmlWriter, CompactAddsNothingBetweenMarkup) {
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("root");
  root.AddElement("empty");
  root.AddElement("text").SetText(" spaced ");
  root.AddElement("nested").AddElement("inner").SetAttribute("a", "1");
  EXPECT_EQ(SerializeXml(doc),
            "<?xml version=\"1.0\"?><root><empty/><text> spaced </text>"
            "<nested><inner a=\"1\"/></nested></root>");
}

TEST(XmlWriter, IndentedUsesTwoSpacesAndCrLf) {
  XmlDocument doc(XmlDocumentOptions::Wsdl());
  // The children are in the same namespace as the root, so the declaration is written once, on
  // definitions.
  XmlElement& root = doc.CreateDocumentElement("definitions", "urn:w");
  XmlElement& types = root.AddElementNS("types", "urn:w");
  types.AddElementNS("schema", "urn:w").AddElementNS("sequence", "urn:w");
  root.AddElementNS("message", "urn:w").SetAttribute("name", "Upload2Response");
  // An element with text stays on one line, since added breaks or indentation would become part of
  // its text.
  root.AddElementNS("documentation", "urn:w").SetText("one line");
  EXPECT_EQ(SerializeXml(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<definitions xmlns=\"urn:w\">\r\n"
            "  <types>\r\n"
            "    <schema>\r\n"
            "      <sequence/>\r\n"
            "    </schema>\r\n"
            "  </types>\r\n"
            "  <message name=\"Upload2Response\"/>\r\n"
            "  <documentation>one line</documentation>\r\n"
            "</definitions>\r\n");
}

TEST(XmlWriter, EscapesTextAndAttributes) {
  struct Case {
    // Text escapes ">" but attributes do not, while the double quote is escaped only in
    // attributes. Tab and line feed become references in attributes, where a parser would
    // otherwise turn them into spaces; CR becomes one in both. Each byte outside a valid sequence
    // gives one "?", so the surrogate gives three, but U+FFFE is a well-formed sequence and gives
    // one.
    std::string in, text, attribute;
  } cases[] = {
      {"a<b&c>d", "a&lt;b&amp;c&gt;d", "a&lt;b&amp;c>d"},
      {"q\"'", "q\"'", "q&quot;'"},
      {"t\tl\nc\r", "t\tl\nc&#13;", "t&#9;l&#10;c&#13;"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"bad\xFF\xC3", "bad??", "bad??"},              // not UTF-8
      {"ctl\x01\x1F", "ctl??", "ctl??"},              // not XML characters
      {"\xED\xA0\x80", "???", "???"},                 // a surrogate
      {"\xEF\xBF\xBE", "?", "?"},                     // U+FFFE
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeText(c.in), c.text) << c.in;
    EXPECT_EQ(EscapeAttribute(c.in), c.attribute) << c.in;
  }
}

TEST(XmlWriter, EscapedValuesSurviveParsing) {
  // The CRLF is the delicate part: written raw, it would be normalised to a single line feed on
  // parsing. The CR is written as &#13; and so survives.
  const std::string text = "a<b&c> \"q\" \r\n\tend";
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("root");
  root.SetAttribute("v", text);
  root.SetText(text);
  auto parsed = ParseXml(SerializeXml(doc));
  const XmlElement& back = *parsed->DocumentElement();
  EXPECT_EQ(back.FindAttribute("v")->value, text);
  EXPECT_EQ(back.Child(0).AsTextNode()->Data(), text);
}

TEST(XmlWriter, CDataCommentAndInstruction) {
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("r");
  // The sequence "]]>" would end the section early, so the writer splits it between "]]" and ">".
  // Parsing therefore returns two CDATA nodes, "x]]" and ">y".
  root.AddCData("x]]>y");
  root.AddComment(" c ");
  root.AddProcessingInstruction("pi", "data");
  EXPECT_EQ(SerializeXmlChildren(root),
            "<![CDATA[x]]]]><![CDATA[>y]]><!-- c --><?pi data?>");
  auto parsed = ParseXml(SerializeXml(doc));
  EXPECT_EQ(parsed->DocumentElement()->Child(0).AsTextNode()->Data(), "x]]");
  EXPECT_EQ(parsed->DocumentElement()->Child(1).AsTextNode()->Data(), ">y");
}

// Raw text with characters that need escaping, line breaks included.
std::string RawText(std::size_t n) {
  static const std::string pattern = "line <one> & two\r\n";
  std::string s;
  while (s.size() < n) s += pattern;
  // Cuts to exactly n characters, wherever that falls in the 18-character pattern; 1000 ends with
  // "line <one>".
  s.resize(n);
  return s;
}

// Generates the escaped form of RawText(n) a few lines at a time.
class EscapingProducer final : public XmlTextProducer {
public:
  explicit EscapingProducer(std::size_t n) : raw_(RawText(n)) {}
  // Counts the escaped bytes, not the raw ones, and must equal the total that Produce hands to the
  // sink.
  std::uint64_t Size() const override { return EscapeText(raw_).size(); }
  void Produce(const XmlSink& sink) const override {
    // Each piece covers up to 1000 raw characters; 1001 gives two calls, and empty text gives
    // none. The pattern is plain ASCII, so a cut cannot split a UTF-8 sequence and the escaped
    // pieces join to the escaped whole.
    for (std::size_t i = 0; i < raw_.size(); i += 1000)
      sink(EscapeText(std::string_view(raw_).substr(i, 1000)));
  }

private:
  std::string raw_;
};

// The flag changes only how the text of "return" is supplied; the rest of the tree is identical,
// so the two outputs can be compared.
void BuildDocument(XmlDocument& doc, std::size_t n, bool produced) {
  XmlElement& env = doc.CreateDocumentElement("SOAP-ENV:Envelope", "urn:env");
  XmlElement& ret =
      env.AddElementNS("Body", "urn:env").AddElementNS("R", "urn:i").AddElement("return");
  ret.SetAttribute("t", "b64");
  if (produced)
    ret.SetTextProducer(std::make_shared<EscapingProducer>(n));
  else
    ret.SetText(RawText(n));
  // Puts an element with text after the generated part, so the closing literal holds more than end
  // tags.
  env.AddElement("after").SetText("tail");
}

TEST(XmlWriter, SegmentsEqualStringSerialisation) {
  for (XmlDocumentOptions options : {XmlDocumentOptions::Soap(), XmlDocumentOptions::Wsdl()}) {
    // The sizes cover empty text, a single character, both sides of the producer's 1000-character
    // piece, and many pieces.
    for (std::size_t n : {0u, 1u, 999u, 1000u, 1001u, 100000u}) {
      XmlDocument stored(options), produced(options);
      BuildDocument(stored, n, false);
      BuildDocument(produced, n, true);
      const std::string expected = SerializeXml(produced);
      // (An empty stored text leaves no node; an empty producer still writes a start and end tag.)
      if (n) {
        EXPECT_EQ(SerializeXml(stored), expected) << n;
      }

      auto segments = SerializeXmlSegments(produced);
      // Holds for n = 0 as well: the producer keeps its own segment even when it generates
      // nothing.
      EXPECT_EQ(segments.size(), 3u);  // literal, produced, literal
      EXPECT_EQ(XmlSegmentsSize(segments), expected.size()) << n;
      std::string joined;
      WriteXmlSegments(segments, [&](std::string_view piece) { joined.append(piece); });
      EXPECT_EQ(joined, expected) << n;
      // The generated text reads back as the raw text, CR included.
      auto parsed = ParseXml(joined);
      // Steps down through Envelope, Body and R to "return". White space added by the indented
      // layout is dropped in parsing and does not disturb the path.
      const XmlElement* ret =
          parsed->DocumentElement()->FirstChildElement()->FirstChildElement()->FirstChildElement();
      // With n = 0 the parsed element has no child, so Child(0) must not be called.
      EXPECT_EQ(n ? ret->Child(0).AsTextNode()->Data() : "", RawText(n)) << n;
    }
  }
}

TEST(XmlWriter, NodeSerialisationKeepsParsedPrefixes) {
  auto doc = ParseXml("<a:r xmlns:a='urn:a'><a:x k='v' a:l=\"w\">t&amp;u</a:x><y/></a:r>");
  const XmlElement& root = *doc->DocumentElement();
  // Prefixes are written as they were parsed, without repeating the declaration of a, which stands
  // on the root outside this output. Quotes come out double whichever kind was read, and the
  // ampersand is escaped again.
  EXPECT_EQ(SerializeXmlChildren(root), "<a:x k=\"v\" a:l=\"w\">t&amp;u</a:x><y/>");
  EXPECT_EQ(SerializeXmlNode(root),
            "<a:r xmlns:a=\"urn:a\"><a:x k=\"v\" a:l=\"w\">t&amp;u</a:x><y/></a:r>");
}

}  // namespace
}  // namespace norvo
