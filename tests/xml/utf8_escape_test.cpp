// The appending forms of UTF-8 sanitising and escaping against byte-by-byte references:
// runs are scanned eight bytes at a time, so every case is tried at each offset from the
// start of a word and after text already in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "xml/XmlEscape.h"
#include "xml/XmlUtf8.h"

using namespace norvo;

namespace {

// One byte or one valid sequence at a time, as the rules say.
std::string SanitizeByBytes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = Utf8SequenceLength(s, i);
    out.append(len ? s.substr(i, len) : std::string_view("?"));
    i += len ? len : 1;
  }
  return out;
}

const std::string_view kCases[] = {
    "",
    "plain ascii name.txt",
    "a&b<c>d\"e'f",
    "tab\there\nline\rcr",
    "bad\xFF\xFE" "end",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
    "cut at end \xE2\x82",
    "\xED\xA0\x80 surrogate",
    "\xEF\xBF\xBE nonchar",
    "ctl\x01\x1F\x7F",
    "12345678&",
    "1234567<",
    "123456789>",
    "\x80\x80\x80\x80\x80\x80\x80\x80\x80",
    "&&&&&&&&&&&&&&&&&",
};

}  // namespace

TEST(Utf8Append, SanitisesLikeByteByByteAtEveryOffset) {
  for (std::string_view c : kCases) {
    for (std::size_t pad = 0; pad < 9; ++pad) {
      const std::string text = std::string(pad, 'p') + std::string(c);
      const std::string expected = SanitizeByBytes(text);
      EXPECT_EQ(SanitizeUtf8(text), expected) << text;
      std::string out = "kept";
      AppendSanitizedUtf8(out, text);
      EXPECT_EQ(out, "kept" + expected) << text;
    }
  }
}

TEST(Utf8Append, PlainTextLengthEndsWhereEscapingChangesSomething) {
  for (std::string_view c : kCases) {
    for (std::size_t pad = 0; pad < 9; ++pad) {
      const std::string text = std::string(pad, 'p') + std::string(c);
      const std::size_t plain = PlainTextLength(text);
      ASSERT_LE(plain, text.size());
      // Everything before is copied as it is; escaping from there gives the whole answer.
      EXPECT_EQ(EscapeText(text.substr(0, plain)), text.substr(0, plain)) << text;
      EXPECT_EQ(text.substr(0, plain) + EscapeText(text.substr(plain)), EscapeText(text)) << text;
      // And it stops at the first byte that needs a look (tab and line feed need none).
      if (plain < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[plain]);
        EXPECT_TRUE(b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n') || b == '&' || b == '<' ||
                    b == '>')
            << text << " at " << plain;
      }
    }
  }
}

TEST(Utf8Append, EscapesLikeOneCharacterAtATime) {
  // A character alone is too short for the eight-byte scan: the pieces are the reference.
  for (std::string_view c : kCases) {
    for (std::size_t pad = 0; pad < 9; ++pad) {
      const std::string text = std::string(pad, 'p') + std::string(c);
      std::string text8, attribute8;
      for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = std::max<std::size_t>(Utf8SequenceLength(text, i), 1);
        text8 += EscapeText(text.substr(i, len));
        attribute8 += EscapeAttribute(text.substr(i, len));
        i += len;
      }
      EXPECT_EQ(EscapeText(text), text8) << text;
      EXPECT_EQ(EscapeAttribute(text), attribute8) << text;
    }
  }
}
