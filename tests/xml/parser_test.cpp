// Parsing requests into the tree: names, namespaces, attributes, text nodes, failures.
#include <gtest/gtest.h>

#include "xml/XmlNamespaces.h"
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

namespace norvo {
namespace {

// Feeds small and very large XML strings to ParseXml and checks the resulting tree or the
// EDOMParseError raised instead. Table-driven tests walk the children of the root element, while
// ParseFailure turns an expected exception into a value whose parts can be compared.
// ParseXmlReleasing consumes its string, so its tests take the reference result from ParseXml
// first and move the input afterwards. This envelope, with its CRLF line ends, serves the name,
// truncation and corruption tests.
const char* const kEnvelope =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
    "    xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\r\n"
    "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
    "  <soap:Body>\r\n"
    "    <m:Upload xmlns:m=\"urn:NorvoTransferIntf-INorvoTransfer\">\r\n"
    "      <Arq xsi:type=\"xsd:string\">a &amp; b</Arq>\r\n"
    "      <Data xsi:type=\"xsd:base64Binary\">YWJj\r\nZGVm</Data>\r\n"
    "    </m:Upload>\r\n"
    "  </soap:Body>\r\n"
    "</soap:Envelope>\r\n";

TEST(XmlParser, NamesNamespacesAndAttributes) {
  auto doc = ParseXml(kEnvelope);
  XmlElement& env = *doc->DocumentElement();
  EXPECT_EQ(env.LocalName(), "Envelope");
  EXPECT_EQ(env.Prefix(), "soap");
  EXPECT_EQ(env.NamespaceURI(), "http://schemas.xmlsoap.org/soap/envelope/");
  // Namespace declarations count as attributes and keep document order, so soap, xsd and xsi give
  // three, with xsd at index 1.
  ASSERT_EQ(env.Attributes().size(), 3u);
  EXPECT_EQ(env.Attributes()[1].name, "xmlns:xsd");
  EXPECT_EQ(env.Attributes()[1].localName, "xsd");
  EXPECT_EQ(env.Attributes()[1].namespaceURI, kXmlnsNamespace);

  ASSERT_EQ(env.ChildCount(), 1u);  // white space between elements is dropped
  XmlElement& body = *env.FirstChildElement();
  XmlElement& op = *body.FirstChildElement();
  EXPECT_EQ(op.QualifiedName(), "m:Upload");
  EXPECT_EQ(op.NamespaceURI(), "urn:NorvoTransferIntf-INorvoTransfer");
  ASSERT_EQ(op.ChildElements().size(), 2u);
  XmlElement& arq = *op.ChildElements()[0];
  XmlElement& data = *op.ChildElements()[1];
  // The lookup goes by namespace URI and local name, so it does not depend on the prefix the
  // sender chose. The value keeps its own prefix as written.
  const XmlAttribute* type = data.FindAttributeNS("http://www.w3.org/2001/XMLSchema-instance", "type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->name, "xsi:type");
  EXPECT_EQ(type->value, "xsd:base64Binary");
  // A prefix inside an attribute value resolves through the ancestors' declarations.
  EXPECT_EQ(data.LookupNamespaceURI("xsd"), "http://www.w3.org/2001/XMLSchema");
  // An undeclared prefix yields an empty string rather than an error.
  EXPECT_EQ(data.LookupNamespaceURI("nope"), "");
  EXPECT_EQ(arq.ParentElement(), &op);

  // Entity-split character data is one node; line ends are normalised by the parser.
  ASSERT_EQ(arq.ChildCount(), 1u);
  EXPECT_EQ(arq.Child(0).AsTextNode()->Data(), "a & b");
  EXPECT_EQ(data.Child(0).AsTextNode()->Data(), "YWJj\nZGVm");
  // TakeData moves the text out and leaves the node empty, so it has to come after the plain read
  // above.
  EXPECT_EQ(data.Child(0).AsTextNode()->TakeData(), "YWJj\nZGVm");
  EXPECT_EQ(data.Child(0).AsTextNode()->Data(), "");
}

TEST(XmlParser, DefaultNamespaceAndAttributesWithoutNamespace) {
  // The default namespace applies to elements only: Envelope is in urn:e, but the unprefixed
  // attribute a has none. The empty xmlns on Body cancels the inherited default.
  auto doc = ParseXml("<Envelope xmlns='urn:e' a='1'><Body xmlns=''/></Envelope>");
  XmlElement& env = *doc->DocumentElement();
  EXPECT_EQ(env.Prefix(), "");
  EXPECT_EQ(env.NamespaceURI(), "urn:e");
  EXPECT_EQ(env.FindAttribute("a")->namespaceURI, "");
  EXPECT_EQ(env.FindAttributeNS("", "a")->value, "1");
  EXPECT_EQ(env.Attributes()[0].name, "xmlns");
  EXPECT_EQ(env.FirstChildElement()->NamespaceURI(), "");
}

// Text made only of white space leaves no node, even when written as character references such as
// &#32;&#10;. CDATA sections are kept even if blank or empty, and they are not merged with the
// text around them. Comments and instructions are also read through AsTextNode; for an instruction
// that gives the data without the target.
TEST(XmlParser, TextNodes) {
  struct Case {
    const char* xml;
    std::vector<std::pair<XmlNodeType, std::string>> children;
  } cases[] = {
      {"<r>  \r\n\t </r>", {}},
      {"<r> x </r>", {{XmlNodeType::Text, " x "}}},
      {"<r><![CDATA[x]]></r>", {{XmlNodeType::CData, "x"}}},
      {"<r><![CDATA[ ]]></r>", {{XmlNodeType::CData, " "}}},
      {"<r><![CDATA[]]></r>", {{XmlNodeType::CData, ""}}},
      {"<r>a<![CDATA[<b>]]>c</r>",
       {{XmlNodeType::Text, "a"}, {XmlNodeType::CData, "<b>"}, {XmlNodeType::Text, "c"}}},
      {"<r> <!--c--> </r>", {{XmlNodeType::Comment, "c"}}},
      {"<r><?pi x?></r>", {{XmlNodeType::ProcessingInstruction, "x"}}},
      {"<r>&#32;&#10;</r>", {}},
      {"<r>&lt;&#x41;&gt;</r>", {{XmlNodeType::Text, "<A>"}}},
  };
  for (const Case& c : cases) {
    auto doc = ParseXml(c.xml);
    const XmlElement& r = *doc->DocumentElement();
    // The count must match before the loop, or Child(i) could be asked for a child that is not
    // there.
    ASSERT_EQ(r.ChildCount(), c.children.size()) << c.xml;
    for (std::size_t i = 0; i < c.children.size(); ++i) {
      EXPECT_EQ(r.Child(i).Type(), c.children[i].first) << c.xml;
      EXPECT_EQ(r.Child(i).AsTextNode()->Data(), c.children[i].second) << c.xml;
    }
  }
}

// A leaf's text is kept inside its element until it is read as a node; either way it
// reads the same, and a later sibling still follows it.
TEST(XmlParser, TextsKeptInsideElementsReadAsNodes) {
  const std::string sixteen(16, 'x'), seventeen(17, 'y');
  struct Case {
    std::string xml;
    std::vector<std::pair<XmlNodeType, std::string>> children;
  } cases[] = {
      {"<r>1</r>", {{XmlNodeType::Text, "1"}}},
      {"<r>" + sixteen + "</r>", {{XmlNodeType::Text, sixteen}}},
      {"<r>" + seventeen + "</r>", {{XmlNodeType::Text, seventeen}}},
      {"<r>a<c/>b</r>", {{XmlNodeType::Text, "a"}, {XmlNodeType::Element, ""}, {XmlNodeType::Text, "b"}}},
      {"<r>" + seventeen + "<!--c--></r>", {{XmlNodeType::Text, seventeen}, {XmlNodeType::Comment, "c"}}},
      {"<r>a<![CDATA[b]]></r>", {{XmlNodeType::Text, "a"}, {XmlNodeType::CData, "b"}}},
  };
  for (const Case& c : cases) {
    auto doc = ParseXml(c.xml);
    XmlElement& r = *doc->DocumentElement();
    // Text still kept inside the element already counts as a child, before a node exists for it.
    ASSERT_EQ(r.ChildCount(), c.children.size()) << c.xml;
    std::string_view kept;
    // The cases with one child are those holding nothing but text, and only there is EmbeddedText
    // expected to succeed. It has to be asked before Child is called, because reading the child as
    // a node ends the embedded state.
    if (c.children.size() == 1) {
      ASSERT_TRUE(r.EmbeddedText(kept)) << c.xml;
      EXPECT_EQ(kept, c.children[0].second);
      EXPECT_EQ(r.FirstChildElement(), nullptr);
    }
    for (std::size_t i = 0; i < c.children.size(); ++i) {
      XmlNode& child = r.Child(i);
      EXPECT_EQ(child.Type(), c.children[i].first) << c.xml;
      EXPECT_EQ(child.Parent(), &r) << c.xml;
      // Element children have no text node, so the empty string in their table entry is not
      // compared.
      if (const XmlTextNode* t = child.AsTextNode()) {
        EXPECT_EQ(t->Data(), c.children[i].second) << c.xml;
      }
    }
    // Once the children have been read as nodes, or where there were several from the start, no
    // embedded text is reported.
    EXPECT_FALSE(r.EmbeddedText(kept)) << c.xml;
    EXPECT_EQ(&r.Child(0), r.FirstChild()) << "the node is made once: " << c.xml;

    // Adding to an element whose text was never read keeps that text first.
    auto again = ParseXml(c.xml);
    // A second parse is needed because the loop above has already turned the first tree's text
    // into nodes.
    XmlElement& added = *again->DocumentElement();
    // The new text becomes a child of its own and is not joined to text before it: "<r>1</r>" goes
    // from one child to two, "1" and then "z".
    added.AddText("z");
    ASSERT_EQ(added.ChildCount(), c.children.size() + 1) << c.xml;
    EXPECT_EQ(added.Child(c.children.size()).AsTextNode()->Data(), "z") << c.xml;
    if (c.children[0].first == XmlNodeType::Text) {
      EXPECT_EQ(added.Child(0).AsTextNode()->Data(), c.children[0].second) << c.xml;
    }
  }
}

TEST(XmlParser, EncodingsFromMarkOrDeclaration) {
  // UTF-16 little-endian with a byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // Each character here is below U+0100, so its UTF-16 little-endian unit is the byte itself
  // followed by a zero byte.
  for (char c : std::string("<r>\xE9</r>")) {
    utf16 += c;
    utf16 += '\0';
  }
  // Whatever the input encoding, the tree holds UTF-8: the single character U+00E9 comes back as
  // the two bytes C3 A9.
  EXPECT_EQ(ParseXml(utf16)->DocumentElement()->Child(0).AsTextNode()->Data(), "\xC3\xA9");
  auto latin1 = ParseXml("<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>");
  EXPECT_EQ(latin1->DocumentElement()->Child(0).AsTextNode()->Data(), "\xC3\xA9");
  auto bom = ParseXml("\xEF\xBB\xBF<r>x</r>");
  EXPECT_EQ(bom->DocumentElement()->LocalName(), "r");
}

// The expected parts of an error: the reason, the line counted from one, and the text from the
// start of that line. The line text ends at the line break or after 40 characters, whichever comes
// first.
struct Failure {
  std::string xml;
  std::string reason;
  long line;
  std::string lineText;
};

// Returns the error as a copy so that callers can examine it after the catch block. If parsing
// succeeds, the test is marked as failed and an empty error is returned, which lets the caller go
// on to its next case.
EDOMParseError ParseFailure(const std::string& xml) {
  try {
    ParseXml(xml);
  } catch (const EDOMParseError& e) {
    return e;
  }
  ADD_FAILURE() << "parsed: " << xml;
  return EDOMParseError("", 0, "");
}

TEST(XmlParser, FailuresNameReasonLineAndLineStart) {
  const std::string longLine(60, 'z');
  const Failure cases[] = {
      {"not xml at all", "syntax error", 1, "not xml at all"},
      {"", "no element found", 1, ""},
      {"<a>\r\n<b></a>", "mismatched tag", 2, "<b></a>"},
      {"<a>\n  <b>", "no element found", 2, "  <b>"},
      {"<a>" + longLine + "&bogus;</a>", "undefined entity", 1, "<a>" + longLine.substr(0, 37)},
      {"<a/>junk", "junk after document element", 1, "<a/>junk"},
      {"<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY e 'x'>]>\n<a>&e;</a>",
       std::string(kDoctypeRefused), 2, "<!DOCTYPE a [<!ENTITY e 'x'>]>"},
      {"<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", std::string(kDoctypeRefused), 1,
       "<!DOCTYPE a SYSTEM \"file:///etc/passwd\">"},
      {"<a>\xC3\xA9\xC3\xA9\n\xFF</a>", "not well-formed (invalid token)", 2, "?</a>"},
  };
  for (const Failure& c : cases) {
    EDOMParseError e = ParseFailure(c.xml);
    EXPECT_EQ(e.Reason(), c.reason) << c.xml;
    EXPECT_EQ(e.Line(), c.line) << c.xml;
    EXPECT_EQ(e.LineText(), c.lineText) << c.xml;
    // The message joins the three parts with CRLF, for example "mismatched tag", "Line: 2" and
    // "<b></a>".
    EXPECT_EQ(e.Message(),
              c.reason + "\r\nLine: " + std::to_string(c.line) + "\r\n" + c.lineText);
    EXPECT_STREQ(e.ClassName(), "EDOMParseError");
  }
}

TEST(XmlParser, Utf16FailureLineIsConverted) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<a>\n\xE9<b></a>")) {
    utf16 += c;
    utf16 += '\0';
  }
  // The mismatched tag is on the second line; its text must come back as UTF-8, not as the UTF-16
  // bytes of the input.
  EDOMParseError e = ParseFailure(utf16);
  EXPECT_EQ(e.Line(), 2);
  EXPECT_EQ(e.LineText(), "\xC3\xA9<b></a>");
}

// Every cut of a valid envelope is an error, never a crash or a half tree.
TEST(XmlParser, EveryTruncatedPrefixFails) {
  const std::string full = kEnvelope;
  // The whole envelope must parse, otherwise the failures below would prove nothing about the
  // cuts.
  ASSERT_NO_THROW(ParseXml(full));
  const std::size_t end = full.rfind('>') + 1;  // trailing line break is allowed
  for (std::size_t n = 0; n < end; ++n) {
    // ParseXml reads a view of the shared string, while the releasing form gets a temporary string
    // of its own to consume.
    EXPECT_THROW(ParseXml(std::string_view(full).substr(0, n)), EDOMParseError) << n;
    EXPECT_THROW(ParseXmlReleasing(full.substr(0, n)), EDOMParseError) << n;
  }
}

// Input large enough for the parsed part to be handed back while parsing goes on.
std::string LargeEnvelope(std::size_t textSize, bool lineBreaks, const std::string& tail) {
  // The caller's tail has to close Data, Body and Envelope, or break off on purpose, which is how
  // the same builder serves valid and failing input.
  std::string s = "<e:Envelope xmlns:e='urn:e'><e:Body><Data>";
  for (std::size_t i = 0; i < textSize; ++i) {
    s += char('A' + i % 26);
    if (lineBreaks && i % 76 == 75) s += "\r\n";
  }
  return s + tail;
}

TEST(XmlParser, ReleasingParseBuildsTheSameTree) {
  std::string xml = LargeEnvelope(8 << 20, true, "</Data></e:Body></e:Envelope>");
  // The reference tree is built first, because the next call moves the string away.
  auto expected = ParseXml(xml);
  auto doc = ParseXmlReleasing(std::move(xml));
  EXPECT_TRUE(xml.empty());
  const XmlElement* a = expected->DocumentElement()->FirstChildElement()->FirstChildElement();
  const XmlElement* b = doc->DocumentElement()->FirstChildElement()->FirstChildElement();
  ASSERT_EQ(b->ChildCount(), 1u);
  EXPECT_EQ(a->Child(0).AsTextNode()->Data(), b->Child(0).AsTextNode()->Data());
}

TEST(XmlParser, ReleasingParseStillNamesTheLineStart) {
  // One long line whose start has long been handed back when the error is found.
  std::string oneLine = LargeEnvelope(8 << 20, false, "</Data><bad</e:Body></e:Envelope>");
  // ParseFailure takes the string by const reference, so it is still whole when it is moved into
  // the releasing parse.
  EDOMParseError viewed = ParseFailure(oneLine);
  try {
    ParseXmlReleasing(std::move(oneLine));
    ADD_FAILURE();
  } catch (const EDOMParseError& e) {
    EXPECT_EQ(e.Message(), viewed.Message());
    // These are the first 40 characters of the line, which is why <Data> is cut to "<Dat".
    EXPECT_EQ(e.LineText(), "<e:Envelope xmlns:e='urn:e'><e:Body><Dat");
  }
  // The error on a later line of a text with line breaks.
  std::string lines = LargeEnvelope(8 << 20, true, "\n</Data><bad</e:Body></e:Envelope>");
  // The tail begins with a line feed, so its 33 remaining characters form the failing line and fit
  // within the limit.
  EDOMParseError viewed2 = ParseFailure(lines);
  try {
    ParseXmlReleasing(std::move(lines));
    ADD_FAILURE();
  } catch (const EDOMParseError& e) {
    EXPECT_EQ(e.Message(), viewed2.Message());
    EXPECT_EQ(e.LineText(), "</Data><bad</e:Body></e:Envelope>");
  }
}

}  // namespace
}  // namespace norvo

namespace norvo {
namespace {

// Nesting depth is the sender's choice: parsing, writing and freeing must not recurse.
TEST(XmlParser, DeepNestingDoesNotExhaustTheStack) {
  const std::size_t depth = 200000;
  std::string xml;
  for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
  // The innermost element needs content: empty, it would be written as <a/> and the output would
  // differ from the input.
  xml += "x";
  for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
  auto doc = ParseXml(xml);
  EXPECT_EQ(SerializeXmlNode(*doc->DocumentElement()), xml);
  // Frees the tree inside the test, so that releasing 200000 nested elements is exercised too.
  doc.reset();
}

// Every byte of an envelope replaced by a few troublesome values: the parser either builds
// a tree or raises its own error, nothing else.
TEST(XmlParser, SingleByteCorruptionsParseOrFailCleanly) {
  const std::string full = kEnvelope;
  std::size_t failures = 0;
  for (std::size_t i = 0; i < full.size(); ++i)
    for (char c : {'\0', '<', '&', '"', '\xFF', ':', ' '}) {
      // Starts from a fresh copy each time, so at most one byte differs from the valid envelope.
      std::string mutated = full;
      mutated[i] = c;
      try {
        auto doc = ParseXml(mutated);
        // A tree that was accepted must also be writable. Any exception other than EDOMParseError
        // leaves the loop and fails the test.
        SerializeXml(*doc);
      } catch (const EDOMParseError&) {
        ++failures;
      }
    }
  // Seven values are tried per position, so this asks that more than one in seven be rejected; a
  // parser that accepted nearly everything would not pass.
  EXPECT_GT(failures, full.size());
}

}  // namespace
}  // namespace norvo
