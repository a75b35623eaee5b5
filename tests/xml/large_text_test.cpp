// Large texts parsed from input the parser owns: the text is built over the parsed input
// (or, where that cannot be, apart from it), and the tree and the error messages are the
// same as when the input is only viewed.
#include <gtest/gtest.h>

#include <algorithm>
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

// The text of each kind of large content, as written and as read, by both parses.
TEST(XmlParserLargeText, TextsReadAsWritten) {
  struct Case {
    const char* name;
    std::string_view written, writtenBreak, read, readBreak;
    bool cdata = false;
    std::string_view declaration = "";
  };
  const Case cases[] = {
      {"line feeds", kBase64Chars, "\n", kBase64Chars, "\n"},
      {"one line", kBase64Chars, "", kBase64Chars, ""},
      {"raw CR LF", kBase64Chars, "\r\n", kBase64Chars, "\n"},
      {"lone CR", kBase64Chars, "\r", kBase64Chars, "\n"},
      {"CR as reference", kBase64Chars, "&#13;\n", kBase64Chars, "\r\n"},
      {"CR as hexadecimal reference", kBase64Chars, "&#xD;\n", kBase64Chars, "\r\n"},
      {"CR as lower-case reference", kBase64Chars, "&#xd;\n", kBase64Chars, "\r\n"},
      {"CR LF as references", kBase64Chars, "&#13;&#10;", kBase64Chars, "\r\n"},
      {"tabs and spaces", "a b\tc", "\n", "a b\tc", "\n"},
      {"references", "a&amp;&lt;&gt;&#x10FFFF;b", "", "a&<>\xF4\x8F\xBF\xBF" "b", ""},
      {"CDATA with CR LF", "a<&]>b", "\r\n", "a<&]>b", "\n", true},
      {"Latin-1", "abc\xE9\xFF", "\n", "abc\xC3\xA9\xC3\xBF", "\n", false,
       "<?xml version='1.0' encoding='ISO-8859-1'?>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t reps = 3 * kMiB / c.written.size() + 1;
    std::string written, read;
    for (std::size_t i = 0; i < reps; ++i) {
      written.append(c.written);
      read.append(c.read);
      if (i % 7 == 6) {
        written.append(c.writtenBreak);
        read.append(c.readBreak);
      }
    }
    if (c.cdata) written = "<![CDATA[" + written + "]]>";
    const std::string xml = Envelope("<Data>" + written + "</Data>", c.declaration);
    auto viewed = ParseXml(xml);
    auto owned = ParseXmlReleasing(std::string(xml));
    for (const auto* doc : {viewed.get(), owned.get()}) {
      const XmlElement& data = *doc->DocumentElement()->FirstChildElement()->FirstChildElement();
      ASSERT_EQ(data.ChildCount(), 1u);
      const XmlTextNode& node = *data.Child(0).AsTextNode();
      EXPECT_EQ(node.Type(), c.cdata ? XmlNodeType::CData : XmlNodeType::Text);
      EXPECT_EQ(node.Data().size(), read.size());
      EXPECT_TRUE(node.Data() == read);  // not printed: megabytes
      EXPECT_EQ(node.Data().data()[read.size()], '\0');
    }
  }
}

// Characters with a meaning of their own, or outside ASCII, just after a point where the
// parser takes input in pieces (every 256 KiB): each one ends the plain bytes before it,
// wherever it stands among the bytes read together.
TEST(XmlParserLargeText, TextAroundCharactersThatAreNotPlain) {
  constexpr std::size_t kPiece = 256 * 1024;
  const std::string prefix = "<e:Envelope xmlns:e='urn:e'>\n<e:Body><Data>";
  const std::string lines = Text(2 * kMiB, kBase64Chars, "\n");
  struct Special {
    std::string_view written, read;
  };
  const Special specials[] = {{">", ">"},       {"&amp;", "&"},     {"\r\n", "\n"},
                              {"\x7F", "\x7F"}, {"\xC3\xA9", "\xC3\xA9"}, {"]", "]"},
                              {"<!--c-->", ""}, {"\t", "\t"}};
  for (const Special& special : specials) {
    for (std::size_t shift = 0; shift < 18; ++shift) {
      SCOPED_TRACE(testing::Message() << special.written << " at " << shift);
      const std::size_t at = 4 * kPiece + shift - prefix.size();
      const std::string xml = prefix + lines.substr(0, at) + std::string(special.written) +
                              lines.substr(at) + "</Data></e:Body></e:Envelope>";
      const std::string read = lines.substr(0, at) + std::string(special.read) + lines.substr(at);
      auto doc = ParseXmlReleasing(std::string(xml));
      const XmlElement& data = *doc->DocumentElement()->FirstChildElement()->FirstChildElement();
      std::string text;
      for (std::size_t i = 0; i < data.ChildCount(); ++i)
        if (data.Child(i).Type() == XmlNodeType::Text) text += data.Child(i).AsTextNode()->Data();
      EXPECT_TRUE(text == read);
    }
  }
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

// Checks both parses against the line that holds input offset `at`, counted here.
void ExpectErrorAt(const std::string& xml, std::size_t at) {
  const long line = 1 + static_cast<long>(std::count(xml.begin(), xml.begin() + at, '\n'));
  const std::size_t start = xml.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const std::string text =
      xml.substr(from, std::min<std::size_t>(40, xml.find_first_of("\r\n", from) - from));
  const EDOMParseError viewed = FailureOf(xml);
  EXPECT_EQ(viewed.Line(), line);
  EXPECT_EQ(viewed.LineText(), text);
  try {
    ParseXmlReleasing(std::string(xml));
    ADD_FAILURE() << "no error";
  } catch (const EDOMParseError& e) {
    EXPECT_EQ(e.Message(), viewed.Message());
  }
}

// Errors found while a large text is built, and after it: the line number and its first
// characters are those of the input as sent, although the parser has taken the text's
// bytes without expat, and the text now stands where the input was.
TEST(XmlParserLargeText, ErrorsNameTheLineAsSent) {
  const std::string lines = Text(3 * kMiB, kBase64Chars, "\n");
  const std::string oneLine = Text(3 * kMiB, kBase64Chars, "");
  struct Case {
    const char* name;
    std::string xml;
    std::string_view mark;  // the error is on the line of its last occurrence ("": the end)
  };
  const Case cases[] = {
      {"inside the text", Envelope("<Data>" + lines + "&bogus;" + lines + "</Data>"), "&bogus;"},
      {"inside a CR LF text", Envelope("<Data>" + Text(3 * kMiB, kBase64Chars, "\r\n") + "&bogus;</Data>"), "&bogus;"},
      {"inside a text with CR references", Envelope("<Data>" + Text(3 * kMiB, kBase64Chars, "&#13;\n") + "&bogus;</Data>"), "&bogus;"},
      {"after a CR LF at the end of the input", "<Data>" + lines + "\r\n", ""},
      {"after a CR at the end of the input", "<Data>" + lines + "\r", ""},
      {"inside a one-line text", Envelope("<Data>" + oneLine + "\x01" + oneLine + "</Data>"), "\x01"},
      {"end tag on the text's last line", Envelope("<Data>" + lines + "</Wrong>"), "</Wrong>"},
      {"end tag after one-line text", Envelope("<Data>" + oneLine + "</Wrong>"), "</Wrong>"},
      {"CDATA end in content", Envelope("<Data>" + lines + "]]>" + lines + "</Data>"), "]]>"},
      {"after many short lines", Envelope("<Data>" + Text(3 * kMiB, "xyz\n", "") + "&bogus;</Data>"), "&bogus;"},
      {"on a line of its own", Envelope("<Data>" + lines + "\n</Data><bad<"), "<bad<"},
      {"CDATA not closed", Envelope("<Data><![CDATA[" + lines), ""},
      {"input ends inside the text", "<Data>" + lines, ""},
      {"after a finished text", Envelope("<Data>" + lines + "</Data>\n" + lines + "<x>&nope;</x>"), "&nope;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectErrorAt(c.xml, c.xml.rfind(c.mark));
  }
}

// A Latin-1 text is not built over the input (its characters may grow): the parsed input
// is given back in large steps instead. An error on a line that started in the part given
// back still names the line as sent.
TEST(XmlParserLargeText, ErrorAfterInputGivenBack) {
  const std::string xml =
      Envelope("<Data>first line\n" + Text(36 * kMiB, kBase64Chars, "") + "</Data><bad<",
               "<?xml version='1.0' encoding='ISO-8859-1'?>\n");
  ExpectErrorAt(xml, xml.rfind("<bad<"));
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
    ExpectErrorAt(xml, prefix.size() + at);
  }
}

}  // namespace
}  // namespace norvo
