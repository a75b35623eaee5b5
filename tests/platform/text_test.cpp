/*
 * Checks ASCII case-insensitive comparison and the trimming of spaces, tabs and line ends around a
 * text.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

using namespace norvo;

TEST(Text, SameTextFoldsAsciiOnly) {
  EXPECT_TRUE(SameText("INorvoTransfer", "inorvotransfer"));
  EXPECT_FALSE(SameText("a", "ab"));
  EXPECT_FALSE(SameText("\xc3\xa9", "\xc3\x89"));  // no locale folding
  EXPECT_EQ(TrimControl(" \t 65 \r\n"), "65");
}
