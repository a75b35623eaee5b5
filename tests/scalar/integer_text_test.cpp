// Integer, Boolean, floating-point and string text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "soap/ScalarText.h"

namespace norvo {
namespace {

// Checks the text forms of integers, strings, Booleans and doubles in both directions. Numbers and
// Booleans are trimmed before they are read, and a refusal is an EConvertError that quotes the
// text; strings pass through untrimmed, with malformed UTF-8 replaced on the way out. Each test is
// a table of inputs run through one conversion and shares no state with the others.
TEST(IntegerText, Out) {
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(1234), "1234");
  EXPECT_EQ(IntegerToText(-5), "-5");
  EXPECT_EQ(IntegerToText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(IntegerToText(std::numeric_limits<std::int32_t>::max()), "2147483647");
}

// Characters up to 32 are trimmed at both ends, control characters included. Hex may start with $,
// 0x or x in either case, with a sign before the prefix, and fills 32 bits: $FFFFFFFF is -1,
// whereas the decimal 2147483648 is refused.
TEST(IntegerText, In) {
  struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"0", 0},          {" 65 ", 65},      {"\t\r\n-12\x01", -12}, {"+7", 7},
      {"007", 7},        {"300", 300},      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"$FF", 255},      {"$ff", 255},      {"$FFFFFFFF", -1},      {"0x7fffffff", 2147483647},
      {"0X10", 16},      {"x1F", 31},       {"X1f", 31},            {"-$10", -16},
      {"$00000000FF", 255},  // leading zeros are not significant
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
  };
  for (auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
}

TEST(IntegerText, InvalidTextNamesTheTrimmedText) {
  // $123456789 fails because it has nine significant hex digits, one more than 32 bits hold. 0x-1
  // fails because the sign comes after the prefix.
  const char* cases[] = {"",      "   ",         "+",           "-",         "2147483648",
                         "-2147483649", "99999999999999999999", "$", "0x", "$123456789",
                         "12a",   "1 2",         "0x-1",        "--1",       "1.0",
                         "$G",    "\x01 12a \x02", "1e3"};
  for (const char* text : cases) {
    try {
      TextToInteger(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EConvertError& e) {
      // The trimming is repeated here by hand so that the expected message does not depend on the
      // code under test: "\x01 12a \x02" must be reported as '12a'.
      std::string trimmed(text);
      while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 32) trimmed.erase(0, 1);
      while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 32) trimmed.pop_back();
      EXPECT_EQ(e.Message(), "'" + trimmed + "' is not a valid integer value");
      EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
  }
}

TEST(StringText, InvalidUtf8BecomesQuestionMarks) {
  EXPECT_EQ(StringToText("plain a<b&c"), "plain a<b&c");
  EXPECT_EQ(StringToText("caf\xC3\xA9"), "caf\xC3\xA9");
  // The byte E9 announces a longer sequence but a space follows, and the final C3 has nothing
  // after it. Each becomes one question mark and the space between them survives.
  EXPECT_EQ(StringToText("caf\xE9 \xC3"), "caf? ?");
  EXPECT_EQ(StringToText("\xC0\xAF"), "??");  // overlong "/"
  EXPECT_EQ(TextToString("  both ways \xC3\xA9 "), "  both ways \xC3\xA9 ");
}

TEST(BooleanText, OutAndIn) {
  EXPECT_EQ(BooleanToText(true), "true");
  EXPECT_EQ(BooleanToText(false), "false");
  for (const char* t : {"true", "TRUE", "True", "1", " true "}) EXPECT_TRUE(TextToBoolean(t)) << t;
  for (const char* t : {"false", "FALSE", "0", "\tfalse\n"}) EXPECT_FALSE(TextToBoolean(t)) << t;
  try {
    TextToBoolean(" yes ");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'yes' is not a valid boolean value");
  }
}

TEST(FloatText, Out) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345, "123456789012345"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {-2.5e20, "-2.5E20"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1E-6"},
      {2.5e-7, "2.5E-7"},
      {999999999999999.9, "1E15"},
      {1.7976931348623157e308, "1.79769313486232E308"},
  };
  for (auto& c : cases) EXPECT_EQ(FloatToText(c.value), c.text) << c.text;
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FloatToText(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FloatText, In) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"1.5", 1.5}, {" -2.5e3 ", -2500}, {"+1", 1},      {".5", 0.5},
               {"5.", 5},    {"1E15", 1e15},      {"2.5E-7", 2.5e-7}, {"0", 0}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(TextToFloat("nan")));
  EXPECT_EQ(TextToFloat("INF"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToFloat("-inf"), -std::numeric_limits<double>::infinity());
  // The special values are accepted only in their short forms, so "infinity" is refused, and 1e999
  // is an error instead of turning into INF.
  for (const char* t : {"", "abc", "1.2.3", "e5", "1e", "0x10", "1,5", "infinity", "1e999"}) {
    try {
      TextToFloat(t);
      ADD_FAILURE() << "accepted: " << t;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(t) + "' is not a valid floating point value");
    }
  }
}

}  // namespace
}  // namespace norvo
