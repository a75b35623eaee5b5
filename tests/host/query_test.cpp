// Query fields: splitting, decoding, failure messages and the partial list.
#include <gtest/gtest.h>

#include "host/CGIRequest.h"
#include "host/QueryFields.h"
#include "host/WebExceptions.h"

using namespace norvo;

// Checks decoding of single fields first, then splitting of whole query strings, then the list a
// request builds from QUERY_STRING. Decoding reports failure through two exception classes,
// depending on whether an escape is cut off or holds characters that are not hex digits. The
// request builds its list on first use and keeps it, even when building stopped half way.
TEST(QueryDecode, Table) {
  struct Case {
    const char* field;
    const char* decoded;
  };
  // Two percent signs stand for one, read from the left: "%%%41" is "%" followed by "%41", which
  // is "A".
  const Case cases[] = {
      {"a=b%20c+d", "a=b c d"}, {"intf=INorvoTransfer", "intf=INorvoTransfer"},
      {"100%%", "100%"},        {"%41%62", "Ab"},
      {"%4a%4A", "JJ"},
      {"+++", "   "},           {"%%%41", "%A"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeQueryField(c.field), c.decoded) << c.field;
  // The length 4 is given because a plain C string would end at the zero byte.
  EXPECT_EQ(DecodeQueryField("x=%00y"), std::string("x=\0y", 4));
}

TEST(QueryDecode, FailureMessagesNameThePosition) {
  struct Case {
    const char* field;
    bool convertError;  // else EWebRequestError
    const char* message;
  };
  // The position is that of the percent sign, counted from 1: in "ok%20%x1" the bad escape starts
  // at character 6.
  const Case cases[] = {
      {"a=%4", false, "Error decoding URL style (%XX) encoded string at position 3"},
      {"%", false, "Error decoding URL style (%XX) encoded string at position 1"},
      {"abc%", false, "Error decoding URL style (%XX) encoded string at position 4"},
      {"a=%zz", true, "Invalid URL encoded character (%zz) at position 3"},
      {"%4g", true, "Invalid URL encoded character (%4g) at position 1"},
      {"ok%20%x1", true, "Invalid URL encoded character (%x1) at position 6"},
  };
  for (const Case& c : cases) {
    try {
      DecodeQueryField(c.field);
      ADD_FAILURE() << c.field << " decoded";
    } catch (const EConvertError& e) {
      EXPECT_TRUE(c.convertError) << c.field;
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_STREQ(e.ClassName(), "EConvertError");
    } catch (const EWebRequestError& e) {
      EXPECT_FALSE(c.convertError) << c.field;
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_STREQ(e.ClassName(), "EWebRequestError");
    }
  }
}

TEST(QueryFields, SplitAndLookup) {
  struct Case {
    const char* query;
    std::vector<std::string> entries;
  };
  // Splitting comes before decoding, so "%3D" can put an equals sign into a name. Separators
  // inside double quotes do not split, and empty pieces are dropped.
  const Case cases[] = {
      {"intf=INorvoTransfer&types=1", {"intf=INorvoTransfer", "types=1"}},
      {"", {}},
      {"&&a=1&&", {"a=1"}},
      {"a=1\r\nb=2", {"a=1", "b=2"}},
      {"\r\n\r\na=1", {"a=1"}},
      {"q=\"x&y\"&z=1", {"q=\"x&y\"", "z=1"}},
      {"a%3Db=c", {"a=b=c"}},
      {"flag", {"flag"}},
  };
  for (const Case& c : cases) {
    TQueryFields f;
    ExtractQueryFields(c.query, f);
    EXPECT_EQ(f.Entries(), c.entries) << c.query;
  }
  TQueryFields f;
  ExtractQueryFields("intf=INorvoTransfer&types=1&Types=2&eq=a=b&flag", f);
  EXPECT_EQ(f.Value("intf"), "INorvoTransfer");
  EXPECT_EQ(f.Value("TYPES"), "1");  // first entry, names ignore case
  // The value starts after the first equals sign, so later ones belong to it.
  EXPECT_EQ(f.Value("eq"), "a=b");
  EXPECT_EQ(f.Value("flag"), "");
  EXPECT_EQ(f.Value("missing"), "");
}

TEST(QueryFields, FailureRaisedOnceAndPartialListKept) {
  TStringInput none("");
  TCGIRequest r({{"QUERY_STRING", "intf=X&a=%4&types=1"}}, none);
  EXPECT_THROW(r.QueryFields(), EWebRequestError);
  const TQueryFields& f = r.QueryFields();  // no second failure
  // "a=%4" stops the building, so the entry before it stays and "types=1" after it is never added.
  EXPECT_EQ(f.Entries(), std::vector<std::string>{"intf=X"});
  EXPECT_EQ(f.Value("types"), "");
}

TEST(QueryFields, BuiltOnceFromTheRequest) {
  TStringInput none("");
  TCGIRequest r({{"QUERY_STRING", "a=b%20c+d"}}, none);
  EXPECT_EQ(r.QueryFields().Value("a"), "b c d");
  // Equal addresses show that both calls return the same stored list.
  EXPECT_EQ(&r.QueryFields(), &r.QueryFields());
}
