// Which text a request element yields for a scalar value and for a single value.
#include <gtest/gtest.h>

#include "soap/ScalarText.h"
#include "xml/XmlParser.h"

namespace norvo {
namespace {

// Compares two readings of the same element. ElementValueText decodes a lone text node but
// otherwise returns the content as markup, written anew, so x='1' comes back with double quotes.
// ElementSingleText unwraps a lone CDATA section as well and throws once there is a child element,
// a comment or a second node. Both give an empty string for an empty or blank element.
TEST(ElementText, ValueAndSingleText) {
  struct Case {
    const char* xml;
    const char* value;
    const char* single;  // nullptr: not a single text node
  } cases[] = {
      {"<r>abc</r>", "abc", "abc"},
      {"<r/>", "", ""},
      {"<r>  </r>", "", ""},
      {"<r> a b </r>", " a b ", " a b "},
      {"<r>a&amp;b&lt;</r>", "a&b<", "a&b<"},
      {"<r><![CDATA[x]]></r>", "<![CDATA[x]]>", "x"},
      {"<r><![CDATA[a<b]]></r>", "<![CDATA[a<b]]>", "a<b"},
      {"<r>a<b>c</b></r>", "a<b>c</b>", nullptr},
      {"<r><b x='1'/></r>", "<b x=\"1\"/>", nullptr},
      {"<r>a&amp;<![CDATA[x]]></r>", "a&amp;<![CDATA[x]]>", nullptr},
      {"<r><!--c-->x</r>", "<!--c-->x", nullptr},
      {"<r><!--c--></r>", "<!--c-->", nullptr},
  };
  for (const Case& c : cases) {
    auto doc = ParseXml(c.xml);
    XmlElement& r = *doc->DocumentElement();
    EXPECT_EQ(ElementValueText(r), c.value) << c.xml;
    if (c.single) {
      EXPECT_EQ(ElementSingleText(r), c.single) << c.xml;
    } else {
      try {
        ElementSingleText(r);
        ADD_FAILURE() << c.xml;
      } catch (const EElementTextError& e) {
        EXPECT_EQ(e.Message(), "Element does not contain a single text node");
      }
    }
  }
}

TEST(ElementText, TakeLeavesTheNodeEmpty) {
  auto doc = ParseXml("<r>YWJj</r>");
  XmlElement& r = *doc->DocumentElement();
  // Taking the text empties the node, so it must be the last read of that content; the next read
  // finds "" and does not throw.
  EXPECT_EQ(TakeElementSingleText(r), "YWJj");
  EXPECT_EQ(ElementSingleText(r), "");
  EXPECT_THROW(TakeElementSingleText(*ParseXml("<r><a/></r>")->DocumentElement()),
               EElementTextError);
}

}  // namespace
}  // namespace norvo
