// Large texts parsed from input the parser owns: the text is built over the parsed input
// (or, where that cannot be, apart from it), and the tree and the error messages are the
// same as when the input is only viewed.
#include <gtest/gtest.h>

#include <string>

#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

namespace norvo {
namespace {

constexpr std::size_t kMiB = 1 << 20;

// About `size` bytes cycling through `alphabet` (whole repetitions of it), `lineBreak`
// after every 76.
std::string Text(std::size_t size, std::string_view alphabet, std::string_view lineBreak) {
  std::string s;
  s.reserve(size + size / 76 * lineBreak.size());
  size -= size % alphabet.size();
  for (std::size_t i = 0; i < size; ++i) {
    s += alphabet[i % alphabet.size()];
    if (i % 76 == 75) s += lineBreak;
  }
  return s;
}

const std::string_view kBase64Chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Envelope(const std::string& body, std::string_view declaration = "") {
  return std::string(declaration) + "<e:Envelope xmlns:e='urn:e'>\n<e:Body>" + body +
         "</e:Body>\n</e:Envelope>\n";
}

TEST(XmlParserLargeText, ReleasingParseBuildsTheSameTree) {
  const std::string base64 = Text(3 * kMiB, kBase64Chars, "\n");
  const std::string latin1 = Text(3 * kMiB, "abc\xE9\xFF", "\n");
  struct Case {
    const char* name;
    std::string xml;
  };
  const Case cases[] = {
      {"line feeds", Envelope("<Data>" + base64 + "</Data>")},
      {"one line", Envelope("<Data>" + Text(3 * kMiB, kBase64Chars, "") + "</Data>")},
      {"CR as reference", Envelope("<Data>" + Text(3 * kMiB, kBase64Chars, "&#13;\n") + "</Data>")},
      {"raw CR LF", Envelope("<Data>" + Text(3 * kMiB, kBase64Chars, "\r\n") + "</Data>")},
      {"references", Envelope("<Data>" + Text(3 * kMiB, "a&amp;&lt;&#x10FFFF;b", "") + "</Data>")},
      {"multi-byte UTF-8", Envelope("<Data>" + Text(3 * kMiB, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x", "") + "</Data>")},
      {"CDATA", Envelope("<Data><![CDATA[" + base64 + "]]></Data>")},
      {"text then CDATA", Envelope("<Data>" + base64 + "<![CDATA[" + base64 + "]]>tail</Data>")},
      {"two large texts", Envelope("<A>" + base64 + "</A><B>" + base64 + "</B>")},
      {"text around a child", Envelope("<A>" + base64 + "<B>small</B>" + base64 + "</A>")},
      {"comment ends the text", Envelope("<A>" + base64 + "<!-- c -->" + "rest</A>")},
      {"white space only", Envelope("<A>" + Text(3 * kMiB, " \t", "\n") + "<B/></A>")},
      {"Latin-1", Envelope("<Data>" + latin1 + "</Data>", "<?xml version='1.0' encoding='ISO-8859-1'?>")},
      {"small", Envelope("<Data>YWJj</Data>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = SerializeXml(*ParseXml(c.xml));
    std::string owned = c.xml;
    auto doc = ParseXmlReleasing(std::move(owned));
    EXPECT_TRUE(owned.empty());
    EXPECT_TRUE(SerializeXml(*doc) == expected);  // not printed: megabytes
  }
}

TEST(XmlParserLargeText, TheTextComesOutWhole) {
  const std::string text = Text(5 * kMiB + 17, kBase64Chars, "\n");
  auto doc = ParseXmlReleasing(Envelope("<Data>" + text + "</Data>"));
  const XmlElement& data = *doc->DocumentElement()->FirstChildElement()->FirstChildElement();
  ASSERT_EQ(data.ChildCount(), 1u);
  XmlTextNode& node = *data.Child(0).AsTextNode();
  EXPECT_EQ(node.Type(), XmlNodeType::Text);
  EXPECT_EQ(node.Data().size(), text.size());
  EXPECT_TRUE(node.Data() == text);
  EXPECT_EQ(node.Data().c_str()[text.size()], '\0');
}

EDOMParseError FailureOf(std::string_view xml) {
  try {
    ParseXml(xml);
  } catch (const EDOMParseError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return EDOMParseError("", 0, "");
}

// Errors found while a large text is built, and after it: the line and its first characters
// are those of the input as sent, although the text now stands where the input was.
TEST(XmlParserLargeText, ErrorsNameTheLineAsSent) {
  const std::string lines = Text(3 * kMiB, kBase64Chars, "\n");
  const std::string oneLine = Text(3 * kMiB, kBase64Chars, "");
  struct Case {
    const char* name;
    std::string xml;
  };
  const Case cases[] = {
      {"inside the text", Envelope("<Data>" + lines + "&bogus;" + lines + "</Data>")},
      {"inside a one-line text", Envelope("<Data>" + oneLine + "\x01" + oneLine + "</Data>")},
      {"end tag on the text's last line", Envelope("<Data>" + lines + "</Wrong>")},
      {"end tag after one-line text", Envelope("<Data>" + oneLine + "</Wrong>")},
      {"on a line of its own", Envelope("<Data>" + lines + "\n</Data><bad<")},
      {"CDATA not closed", Envelope("<Data><![CDATA[" + lines)},
      {"input ends inside the text", "<Data>" + lines},
      {"after a finished text", Envelope("<Data>" + lines + "</Data>\n" + lines + "<x>&nope;</x>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EDOMParseError viewed = FailureOf(c.xml);
    try {
      ParseXmlReleasing(std::string(c.xml));
      ADD_FAILURE() << "no error";
    } catch (const EDOMParseError& e) {
      EXPECT_EQ(e.Line(), viewed.Line());
      EXPECT_EQ(e.LineText(), viewed.LineText());
      EXPECT_EQ(e.Message(), viewed.Message());
    }
  }
}

// The same around the points where the parser takes its input in pieces (every 256 KiB),
// where the text catches up with the input it came from.
TEST(XmlParserLargeText, ErrorsAroundInputPieces) {
  constexpr std::size_t kPiece = 256 * 1024;
  const std::string prefix = "<e:Envelope xmlns:e='urn:e'>\n<e:Body><Data>";
  const std::string lines = Text(4 * kMiB, kBase64Chars, "\n");
  for (long shift : {-300L, -78L, -77L, -40L, -1L, 0L, 1L, 40L, 76L, 77L, 200L, 400L}) {
    SCOPED_TRACE(shift);
    const std::size_t at = 12 * kPiece + shift - prefix.size();
    const std::string xml = prefix + lines.substr(0, at) + "&bogus;" + lines.substr(at) +
                            "</Data></e:Body></e:Envelope>";
    const EDOMParseError viewed = FailureOf(xml);
    try {
      ParseXmlReleasing(std::string(xml));
      ADD_FAILURE() << "no error";
    } catch (const EDOMParseError& e) {
      EXPECT_EQ(e.Message(), viewed.Message());
    }
  }
}

}  // namespace
}  // namespace norvo
