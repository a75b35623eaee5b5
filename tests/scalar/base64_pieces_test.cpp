// Base64 decoded piece by piece: groups of four characters cut between pieces, padding and
// line breaks at the cuts, and a large text whose memory goes back while it is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "soap/Base64Text.h"

namespace norvo {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return v;
}

// Decoded in one call, without pieces.
std::vector<std::uint8_t> Whole(std::string_view text) {
  std::vector<std::uint8_t> out(Base64DecodedCapacity(text.size()));
  out.resize(DecodeBase64Into(text, out.data()));
  return out;
}

TEST(Base64Pieces, DecoderCarriesGroupsAcrossPieces) {
  const std::string texts[] = {
      EncodeBase64(Pattern(1000), kBase64CrLf),
      EncodeBase64(Pattern(1001), "\n"),  // "=" padding at the end
      EncodeBase64(Pattern(1002), ""),
      "YW Jj\tZG\r\nVm=Z2g=aQ==aml",  // blanks inside groups, padding in the middle
  };
  for (const std::string& text : texts) {
    const std::vector<std::uint8_t> expected = Whole(text);
    for (std::size_t piece : {1u, 2u, 3u, 5u, 7u, 9u, 77u}) {
      SCOPED_TRACE(piece);
      Base64Decoder decoder;
      std::vector<std::uint8_t> out(Base64DecodedCapacity(text.size()) + 16);
      std::size_t done = 0;
      for (std::size_t from = 0; from < text.size(); from += piece)
        done += decoder.Decode(std::string_view(text).substr(from, piece), out.data() + done);
      out.resize(done);
      EXPECT_EQ(out, expected);
    }
  }
}

// The whole-text functions decode in steps of 256 KiB of text: the step boundaries fall
// inside groups, on padding and on line breaks.
TEST(Base64Pieces, LargeTextsDecodeAcrossSteps) {
  for (std::size_t size : {786431u, 786432u, 786433u, 1048576u + 5u}) {
    const std::vector<std::uint8_t> data = Pattern(size);
    for (std::string_view lineBreak : {std::string_view(""), kBase64CrLf, std::string_view("\n")}) {
      SCOPED_TRACE(testing::Message() << size << " " << lineBreak.size());
      std::string text = EncodeBase64(data, lineBreak);
      EXPECT_TRUE(DecodeBase64(text) == data);
      EXPECT_TRUE(DecodeBase64Releasing(std::move(text)) == data);
    }
  }
}

TEST(Base64Pieces, ReleasingDecodeOfATextLargerThanAReleaseStep) {
  const std::vector<std::uint8_t> data = Pattern(30 * 1024 * 1024 + 7);  // 40 MiB of text
  std::string text = EncodeBase64(data, kBase64CrLf);
  ASSERT_GT(text.size(), 40u * 1024 * 1024);
  const std::vector<std::uint8_t> decoded = DecodeBase64Releasing(std::move(text));
  EXPECT_EQ(decoded.size(), data.size());
  EXPECT_TRUE(decoded == data);
}

}  // namespace
}  // namespace norvo
