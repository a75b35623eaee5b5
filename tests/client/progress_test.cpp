// The progress line: what it shows with and without a known total, and that it fits the
// terminal's width.
#include <gtest/gtest.h>

#include <string>

#include "client/ProgressBar.h"

namespace norvo::client {
namespace {

// Passes byte counts, elapsed seconds and a width straight to Render and checks the returned text,
// so each expected figure can be worked out by hand: 256 MiB in 2.0 s is 128 MiB/s, and the 768
// MiB still to come take 6 s at that rate.
TEST(Progress, ShowsBytesPercentRateAndTimeLeft) {
  const std::string line = ProgressBar::Render("big.bin", 256ull << 20, 1024ull << 20, 2.0, 100);
  EXPECT_NE(line.find("big.bin ["), std::string::npos) << line;
  EXPECT_NE(line.find("256.0 MiB / 1.0 GiB  25%  128.0 MiB/s  0:06 left"), std::string::npos) << line;
  // One column less than the given width of 100.
  EXPECT_EQ(line.size(), 99u) << line;
  // A quarter of the bar is filled.
  const std::size_t open = line.find('['), close = line.find(']');
  ASSERT_LT(open, close);
  const std::string bar = line.substr(open + 1, close - open - 1);
  // The first index that is not '#' equals the number of leading '#'; the next check shows that
  // none follow further right.
  EXPECT_EQ(bar.find_first_not_of('#'), bar.size() / 4) << bar;
  EXPECT_EQ(bar.find_last_of('#'), bar.size() / 4 - 1) << bar;
}

TEST(Progress, WithoutTotalOnlyBytesAndRate) {
  const std::string line = ProgressBar::Render("x", 1536, std::nullopt, 1.0, 80);
  EXPECT_EQ(line, "x  1.5 KiB  1.5 KiB/s");
}

TEST(Progress, FitsNarrowTerminals) {
  for (int width : {22, 30, 40, 60, 80, 200}) {
    // At width 22 the 30-character name alone would overflow, yet the byte counts must survive.
    const std::string line = ProgressBar::Render("a-rather-long-file-name.tar.gz", 5 << 20, 10 << 20, 1.0, width);
    EXPECT_LT(static_cast<int>(line.size()), width) << line;
    EXPECT_NE(line.find("5.0 MiB / 10.0 MiB"), std::string::npos) << line;
  }
}

TEST(Progress, ByteUnits) {
  EXPECT_EQ(FormatBytes(0), "0 B");
  EXPECT_EQ(FormatBytes(1023), "1023 B");
  EXPECT_EQ(FormatBytes(1024), "1.0 KiB");
  EXPECT_EQ(FormatBytes(3ull << 30), "3.0 GiB");
}

}  // namespace
}  // namespace norvo::client
