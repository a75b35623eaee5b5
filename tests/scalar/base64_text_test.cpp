// Base64 text: line breaks, group-by-group decoding, piecewise encoding and the producer
// that writes a Download response's text while the document is written.
#include <gtest/gtest.h>

#include "soap/Base64Text.h"
#include "soap/ScalarText.h"
#include "xml/XmlDocument.h"
#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

namespace norvo {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Since 131 is odd, 256 steps run through every byte value once. The added i / 256 shifts each
// following block, so byte 0 is 0 but byte 256 is 1, and a mix-up of blocks shows.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 131 + i / 256);
  return v;
}

TEST(Base64Text, Encode) {
  EXPECT_EQ(EncodeBase64Text({}), "");
  EXPECT_EQ(EncodeBase64Text(Bytes("a")), "YQ==");
  EXPECT_EQ(EncodeBase64Text(Bytes("ab")), "YWI=");
  EXPECT_EQ(EncodeBase64Text(Bytes("abc")), "YWJj");
  // These bytes give the two characters of the alphabet that are neither letters nor digits.
  EXPECT_EQ(EncodeBase64Text(Bytes("\xFB\xFF\xBF")), "+/+/");
  // 57 bytes fill one line exactly: the line break follows it.
  std::string line = EncodeBase64Text(std::vector<std::uint8_t>(57, 0));
  // 57 bytes are 19 groups of three and give 76 characters. The break comes even though no text
  // follows, and at 58 bytes the next line starts after it.
  EXPECT_EQ(line, std::string(76, 'A') + "\r\n");
  EXPECT_EQ(EncodeBase64Text(std::vector<std::uint8_t>(58, 0)),
            std::string(76, 'A') + "\r\nAA==");
  EXPECT_EQ(EncodeBase64Text(std::vector<std::uint8_t>(114, 0)),
            std::string(76, 'A') + "\r\n" + std::string(76, 'A') + "\r\n");
  // 56 bytes end in a padded group that completes the line.
  EXPECT_EQ(EncodeBase64Text(std::vector<std::uint8_t>(56, 0)),
            std::string(74, 'A') + "A=\r\n");
}

TEST(Base64Text, LengthMatchesEncoding) {
  // The sizes run up to 399, which is exactly seven lines of 57 bytes, so each kind of padding and
  // full last lines are covered.
  for (std::size_t n = 0; n < 400; ++n) {
    auto data = Pattern(n);
    EXPECT_EQ(Base64TextLength(n), EncodeBase64Text(data).size()) << n;
    // The length depends on how many bytes a line break takes, so the size of the longer XML form
    // is passed along.
    EXPECT_EQ(Base64TextLength(n, kBase64XmlCrLf.size()), EncodeBase64(data, kBase64XmlCrLf).size()) << n;
  }
}

// Characters are gathered into groups of four. Padding closes its group and not the text: YQ==YWI=
// decodes to a and then ab.
TEST(Base64Text, Decode) {
  struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"YWJj", "abc"},
      {"YW Jj", "abc"},
      {"YW\r\nJj", "abc"},
      {"\tY.W-J*j\xC3\xA9!", "abc"},  // any character outside the alphabet is skipped
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YQ==YWI=", "aab"},
      {"YQ= =YW Jj", "aabc"},
      {"YWJjY", "abc"},    // an incomplete last group is ignored
      {"YWJjYWI", "abc"},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (auto& c : cases) {
    // The bytes may include values that are no printable text, so the result is built from the
    // range and compared as a string with its length.
    auto out = DecodeBase64Text(c.text);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
}

TEST(Base64Text, RoundTripAcrossLineBreaks) {
  // The sizes lie on, just below and just above one and two full lines, where a break is added or
  // padding meets the line's end.
  for (std::size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 113u, 114u, 115u, 1000u, 65536u}) {
    auto data = Pattern(n);
    EXPECT_EQ(DecodeBase64Text(EncodeBase64Text(data)), data) << n;
  }
}

TEST(Base64Text, RangesJoinToTheWholeText) {
  auto data = Pattern(1000);
  const std::string whole = EncodeBase64Text(data);
  for (std::size_t cut : {0u, 3u, 54u, 57u, 60u, 114u, 999u}) {
    std::string buffer(whole.size(), '\0');
    // Three bytes make one group of four characters, so a range may begin only at a multiple of
    // three; elsewhere padding would land in the middle of the text.
    std::size_t cut3 = cut / 3 * 3;
    std::size_t n1 = EncodeBase64Range(data, 0, cut3, kBase64CrLf, buffer.data());
    // The second range has to know its place in the line. At cut 60 the first range leaves 4
    // characters on the second line, so the next break is due after 72 more. It writes straight
    // behind the n1 characters already there.
    std::size_t n2 = EncodeBase64Range(data, cut3, data.size(), kBase64CrLf, buffer.data() + n1);
    EXPECT_EQ(buffer.substr(0, n1 + n2), whole) << cut;
  }
}

TEST(Base64Text, ProducerPiecesAreWholeLinesOfAtMost8192Bytes) {
  auto data = Pattern(100000);
  Base64TextProducer producer(data);
  std::string joined;
  std::size_t pieces = 0;
  producer.Produce([&](std::string_view piece) {
    EXPECT_LE(piece.size(), kXmlPieceSize);
    joined.append(piece);
    ++pieces;
  });
  // Shows that the text was really split, since a single piece would make the joining trivial.
  EXPECT_GT(pieces, 1u);
  // The size is announced apart from the pieces, so it has to match what they add up to.
  EXPECT_EQ(joined.size(), producer.Size());
  EXPECT_EQ(joined, EncodeBase64(data, kBase64XmlCrLf));
}

// The Download response written with a producer equals the one written from a stored text.
TEST(Base64Text, ProducedResponseEqualsStoredResponse) {
  // The sizes include one exact line and one byte more, and 5643 bytes, which are exactly 99
  // lines, again with one byte more.
  for (std::size_t n : {1u, 57u, 58u, 5643u, 5644u, 200000u}) {
    auto data = Pattern(n);
    // Builds the same tree both ways, so any difference in the output comes from how the text is
    // supplied. The producer gets its own copy of the bytes, because the test still compares with
    // data afterwards.
    auto build = [&](XmlDocument& doc, bool produced) {
      XmlElement& env = doc.CreateDocumentElement("SOAP-ENV:Envelope", "urn:env");
      XmlElement& ret = env.AddElementNS("Body", "urn:env").AddElementNS("DownloadResponse", "urn:i").AddElement("return");
      if (produced)
        ret.SetTextProducer(std::make_shared<Base64TextProducer>(std::vector<std::uint8_t>(data)));
      else
        ret.SetText(EncodeBase64Text(data));
    };
    XmlDocument stored, produced;
    build(stored, false);
    build(produced, true);
    const std::string expected = SerializeXml(stored);
    auto segments = SerializeXmlSegments(produced);
    // The total must be known without writing the segments, and has to equal the length of the
    // stored document.
    EXPECT_EQ(XmlSegmentsSize(segments), expected.size()) << n;
    std::string joined;
    WriteXmlSegments(segments, [&](std::string_view piece) { joined.append(piece); });
    EXPECT_EQ(joined, expected) << n;
    // A client reading the response gets the text with CR LF, and the bytes.
    auto parsed = ParseXml(joined);
    // The steps lead from the envelope through Body and DownloadResponse to the return element.
    XmlElement& ret = *parsed->DocumentElement()->FirstChildElement()->FirstChildElement()->FirstChildElement();
    // An XML parser turns a raw CR LF into a single LF. Getting CR LF back therefore shows that
    // the CR was written in escaped form.
    EXPECT_EQ(ElementSingleText(ret), EncodeBase64Text(data)) << n;
    EXPECT_EQ(DecodeBase64Text(TakeElementSingleText(ret)), data) << n;
  }
}

}  // namespace
}  // namespace norvo
