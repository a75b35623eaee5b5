// Path masks: normalisation, matching rules and invalid patterns.
#include <gtest/gtest.h>

#include "host/PathMask.h"
#include "host/WebExceptions.h"

using namespace norvo;

// Runs patterns and paths through the mask code and compares results against tables of expected
// outcomes. A pattern is first normalised, with a leading slash added and backslashes turned
// round, and is compiled when a path is first matched. A malformed pattern therefore surfaces from
// Matches and not from the constructor, which the failure tests rely on.
TEST(PathMask, NormalisesPatterns) {
  EXPECT_EQ(NormalizePathPattern("soap*"), "/soap*");
  EXPECT_EQ(NormalizePathPattern("wsdl*"), "/wsdl*");
  EXPECT_EQ(NormalizePathPattern("/"), "/");
  EXPECT_EQ(NormalizePathPattern(""), "/");
  EXPECT_EQ(NormalizePathPattern("\\a\\b"), "/a/b");
}

TEST(PathMask, MatchTable) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"/", "/", true},
      {"/", "/x", false},
      {"/", "", false},
      {"soap*", "/soap", true},
      {"soap*", "/SOAP/INorvoTransfer", true},
      {"soap*", "/soapx", true},
      {"soap*", "/so", false},
      {"soap*", "/x/soap", false},
      {"soap*", "", false},
      {"wsdl*", "/wsdl", true},
      {"wsdl*", "/Wsdl/INorvoTransfer", true},
      {"wsdl*", "/wsd", false},
      {"/a?c", "/abc", true},
      {"/a?c", "/ac", false},
      {"/a?c", "/abbc", false},
      {"/*.wsil", "/inspection.WSIL", true},
      {"/*b*b", "/abxbxb", true},
      {"/*b*b", "/abxbxc", false},
      {"/[a-c]x", "/Bx", true},
      {"/[a-c]x", "/dx", false},
      {"/[!a-c]x", "/dx", true},
      {"/[!a-c]x", "/Ax", false},
      {"/[xyz]", "/Y", true},
      {"/[a-]", "/-", true},
      {"/[-]", "/-", true},
      {"/**", "/", true},
      {"/a", "/A", true},
      {"/\xc3\xa9", "/\xc3\x89", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    TPathMask m(c.pattern);
    EXPECT_EQ(m.Matches(c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(PathMask, InvalidMasks) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // Positions count from 1 in the normalised pattern. In "/ok[a-c-e]" the second dash is character
  // 8; a set never closed reports one past the end, so "/[abc" gives 6.
  const Case cases[] = {
      {"/[abc", "'/[abc' is an invalid mask at (6)"},      // never closed
      {"[", "'/[' is an invalid mask at (3)"},             // normalised first
      {"/[]", "'/[]' is an invalid mask at (3)"},          // empty set
      {"/[!]x", "'/[!]x' is an invalid mask at (4)"},      // empty negated set
      {"/[-a]", "'/[-a]' is an invalid mask at (3)"},      // range without a start
      {"/ok[a-c-e]", "'/ok[a-c-e]' is an invalid mask at (8)"},
  };
  for (const Case& c : cases) {
    TPathMask m(c.pattern);
    try {
      m.Matches("/anything");
      ADD_FAILURE() << c.pattern << " compiled";
    } catch (const EMaskException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_STREQ(e.ClassName(), "EMaskException");
    }
  }
}

TEST(PathMask, RecompiledOnlyWhenPatternChanges) {
  TPathMask m("/[");
  EXPECT_THROW(m.Matches("/"), EMaskException);
  // A new pattern must replace the failed state left by "/[".
  m.SetPattern("/ok");
  EXPECT_TRUE(m.Matches("/OK"));
  m.SetPattern("/ok");
  EXPECT_FALSE(m.Matches("/no"));
}

TEST(PathMask, LongRunsOfStarsStayFast) {
  // Backtracking is bounded by the last star: no exponential blow-up.
  TPathMask m("/*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(m.Matches("/" + std::string(5000, 'a')));
}
