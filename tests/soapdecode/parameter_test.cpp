// Parameter matching, references and the two forms of a byte array.
#include <gtest/gtest.h>

#include <random>

#include "decode_fixture.h"
#include "soap/ScalarText.h"

using namespace norvo;
using namespace norvo::decodetest;

namespace {

// The second argument lands in the Body beside the operation, where encoded requests put the
// values that an href points to.
std::string Upload(const std::string& params, const std::string& afterOperation = "") {
  return Request(Operation("Upload", params) + afterOperation);
}

// ---- text parameters and matching

struct TextCase {
  const char* name;
  std::string request;
  // Expected text of slot 0, which is Arq for Download and for Upload alike.
  std::string arq;
  std::string data;  // Upload only
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// References in these rows: "#id" is looked up first among the operation's children, then among
// those of the Body, then among those of the Envelope, so "near" wins over "far". Within one level
// the first match counts, and other elements are not searched inside. The id is compared exactly,
// and href and id may carry a namespace. If nothing is found, or the value lacks the "#", the
// referring element's own text is used.
class Parameters : public testing::TestWithParam<TextCase> {};

TEST_P(Parameters, AreMatchedByNameIgnoringCase) {
  Outcome out = Decode(GetParam().request);
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.Text(0), GetParam().arq);
  // Only Upload has a second slot; for Download, Bytes(1) would throw because its list ends after
  // Arq.
  if (out.operation == 2) {
    EXPECT_EQ(out.Bytes(1), GetParam().data);
  }
}

// "QUJD" is Base64 for "ABC". Matching ignores order, prefix and case, and the first of two equal
// names wins. A parameter that is absent is not an error: its slot stays empty. Neither xsi:nil
// nor xsi:type changes how text is read, and blanks are kept. A CDATA section keeps its markup in
// a text parameter, whereas the byte array rows further down decode its content.
INSTANTIATE_TEST_SUITE_P(
    Decoder, Parameters,
    testing::Values(
        TextCase{"InOrder", Upload("<Arq>f.txt</Arq><Data>QUJD</Data>"), "f.txt", "ABC"},
        TextCase{"DataFirst", Upload("<Data>QUJD</Data><Arq>f.txt</Arq>"), "f.txt", "ABC"},
        TextCase{"OtherCase", Upload("<ARQ>f.txt</ARQ><data>QUJD</data>"), "f.txt", "ABC"},
        TextCase{"PrefixedAndNamespaced",
                 Upload("<p:Arq xmlns:p=\"urn:p\">f</p:Arq><q:Data xmlns:q=\"urn:q\">QUJD</q:Data>"),
                 "f", "ABC"},
        TextCase{"UnknownElementsIgnored", Upload("<X>1</X><Arq>f</Arq><Y/>"), "f", ""},
        TextCase{"NoData", Upload("<Arq>f</Arq>"), "f", ""},
        TextCase{"NoParameters", Upload(""), "", ""},
        TextCase{"FirstOfTwo", Request(Operation("Download", "<Arq>a</Arq><arq>b</arq>")), "a",
                 ""},
        TextCase{"NilIsIgnored",
                 Request(Operation("Download", "<Arq xsi:nil=\"true\"/>")), "", ""},
        TextCase{"NilWithText",
                 Request(Operation("Download", "<Arq xsi:nil=\"true\">t</Arq>")), "t", ""},
        TextCase{"TypeIsNotConsulted",
                 Request(Operation("Download", "<Arq xsi:type=\"xsd:int\">name</Arq>")), "name",
                 ""},
        TextCase{"KeepsBlanks", Request(Operation("Download", "<Arq>  a b  </Arq>")), "  a b  ",
                 ""},
        TextCase{"Escapes", Request(Operation("Download", "<Arq>a&lt;b&amp;c</Arq>")), "a<b&c",
                 ""},
        TextCase{"CDataKeepsMarkup", Request(Operation("Download", "<Arq><![CDATA[x]]></Arq>")),
                 "<![CDATA[x]]>", ""},
        TextCase{"Unicode", Request(Operation("Download", "<Arq>\xC3\xA1rvore</Arq>")),
                 "\xC3\xA1rvore", ""},
        TextCase{"ParameterNotADirectChild",
                 Request(Operation("Download", "<Wrap><Arq>x</Arq></Wrap>")), "", ""},
        // References: href="#id" finds the value beside the operation, or further up.
        TextCase{"HrefToOperationSibling",
                 Request(Operation("Download", "<Arq href=\"#1\"/>") + "<V id=\"1\">ref</V>"),
                 "ref", ""},
        TextCase{"HrefToParameterSibling",
                 Request(Operation("Download", "<Arq href=\"#1\"/><V id=\"1\">near</V>") +
                         "<V id=\"1\">far</V>"),
                 "near", ""},
        TextCase{"HrefUnderEnvelope",
                 Envelope("<SOAP-ENV:Body>" + Operation("Download", "<Arq href=\"#e\"/>") +
                          "</SOAP-ENV:Body><V id=\"e\">top</V>"),
                 "top", ""},
        TextCase{"HrefIdInNamespace",
                 Request(Operation("Download", "<Arq p:href=\"#2\" xmlns:p=\"urn:p\"/>") +
                         "<V xmlns:q=\"urn:q\" q:id=\"2\">ns</V>"),
                 "ns", ""},
        TextCase{"HrefFirstMatchInOrder",
                 Request(Operation("Download", "<Arq href=\"#3\"/>") +
                         "<V id=\"3\">one</V><V id=\"3\">two</V>"),
                 "one", ""},
        TextCase{"HrefNotFoundReadsOwnElement",
                 Request(Operation("Download", "<Arq href=\"#9\">own</Arq>") + "<V id=\"1\">x</V>"),
                 "own", ""},
        TextCase{"HrefCidNeverFound",
                 Request(Operation("Download", "<Arq href=\"cid:1\"/>") + "<V id=\"cid:1\">x</V>"),
                 "", ""},
        TextCase{"HrefComparedExactly",
                 Request(Operation("Download", "<Arq href=\"#A\"/>") + "<V id=\"a\">x</V>"), "",
                 ""},
        TextCase{"EmptyHrefIgnored",
                 Request(Operation("Download", "<Arq href=\"\">own</Arq>") + "<V id=\"\">x</V>"),
                 "own", ""},
        TextCase{"HrefNotInsideOtherElements",
                 Request(Operation("Download", "<Arq href=\"#4\"/>") + "<W><V id=\"4\">x</V></W>"),
                 "", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// ---- byte arrays

struct BytesCase {
  const char* name;
  std::string request;
  std::string bytes;  // expected bytes when `error` is empty
  // A row without an error still checks the bytes, so an expected empty array differs from an
  // expected failure.
  std::string error;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

// Covers rows whose whole input sits in the Data element. Rows with a reference target beside the
// operation build BytesCase themselves, because they need the second argument of Upload.
BytesCase Data(const char* name, const std::string& dataElement, const std::string& bytes,
               const std::string& error = "") {
  return BytesCase{name, Upload("<Arq>f</Arq>" + dataElement), bytes, error};
}

// The type picks the form. Base64 is used for no type, an empty type, "base64Binary" under
// whatever prefix, even an unbound one, and "base64" only in the SOAP encoding namespace. Another
// named type, xsd:string included, means array form, which reads child elements and so gives no
// bytes for plain text. The 2001 instance attribute goes before the 1999 one, and that before an
// attribute merely called type.
class ByteArray : public testing::TestWithParam<BytesCase> {};

// In array form the items decide the length, not arrayType: "xsd:byte[10]" with three items gives
// three bytes. The sizes in the brackets must still be integers, or decoding fails, even in a
// second dimension or bracket.
TEST_P(ByteArray, IsReadInItsForm) {
  Outcome out = Decode(GetParam().request);
  if (!GetParam().error.empty()) {
    // If decoding succeeds against expectation, the message shows the bytes that were read.
    ASSERT_TRUE(out.error) << "read " << out.Bytes(1);
    EXPECT_EQ(*out.error, GetParam().error);
    return;
  }
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.Bytes(1), GetParam().bytes);
}

// Starts with a blank so that it can follow the tag name directly. Its prefixes xsi and SOAP-ENC
// are declared on the Envelope by the fixture.
const std::string kArray = " xsi:type=\"SOAP-ENC:Array\"";

// Items are trimmed, read as integers and cut to eight bits: 300 becomes 44, a comma; -1 becomes
// 255; "$41" is hexadecimal for 65, an "A"; 256 becomes 0. An empty item is an error, while an
// empty Data is an empty array. With an href the target alone decides the form: an array type on
// the referring element is dropped, and a target that is itself a SOAP-ENC:Array needs no
// xsi:type.
INSTANTIATE_TEST_SUITE_P(
    Decoder, ByteArray,
    testing::Values(
        // Base64 form
        Data("Untyped", "<Data>QUJD</Data>", "ABC"),
        Data("Base64Binary", "<Data xsi:type=\"xsd:base64Binary\">QUJD</Data>", "ABC"),
        Data("SoapEncBase64", "<Data xsi:type=\"SOAP-ENC:base64\">QUJD</Data>", "ABC"),
        Data("Base64BinaryInOtherNamespace",
             "<Data xmlns:q=\"urn:q\" xsi:type=\"q:base64Binary\">QUJD</Data>", "ABC"),
        Data("Base64BinaryUnboundPrefix", "<Data xsi:type=\"u:base64Binary\">QUJD</Data>", "ABC"),
        Data("Base64BinaryUnprefixed", "<Data xsi:type=\"base64Binary\">QUJD</Data>", "ABC"),
        Data("EmptyType", "<Data xsi:type=\"\">QUJD</Data>", "ABC"),
        Data("Xsi1999", "<Data xmlns:i=\"http://www.w3.org/1999/XMLSchema-instance\""
                        " i:type=\"xsd:base64Binary\">QUJD</Data>",
             "ABC"),
        Data("LineBreaksAndBlanks", "<Data>QU\r\n J\tD</Data>", "ABC"),
        Data("CData", "<Data><![CDATA[QUJD]]></Data>", "ABC"),
        Data("Empty", "<Data/>", ""),
        Data("NilIgnored", "<Data xsi:nil=\"true\"/>", ""),
        Data("TwoTextNodes", "<Data>QU<!-- c -->JD</Data>", "",
             "Element does not contain a single text node"),
        Data("ChildElement", "<Data><b>QUJD</b></Data>", "",
             "Element does not contain a single text node"),
        // Array form: any other named type
        Data("Array", "<Data" + kArray + "><item>65</item><item>66</item><item>67</item></Data>",
             "ABC"),
        Data("ArrayItemsWithAnyName", "<Data" + kArray + "><a>65</a><b:x xmlns:b=\"urn:b\">66</b:x>"
                                      "<SOAP-ENC:Array>67</SOAP-ENC:Array></Data>",
             "ABC"),
        Data("ArrayTypeLargerThanItems",
             "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[10]\"><i>65</i><i>66</i><i>67</i>"
             "</Data>",
             "ABC"),
        Data("ArrayTypeOpen", "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[]\"><i>65</i></Data>",
             "A"),
        Data("ArrayTypeBlankSize",
             "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[ 1 ]\"><i>65</i></Data>", "A"),
        Data("ArrayTypeTwoDimensions",
             "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[1,2]\"><i>65</i><i>66</i></Data>",
             "AB"),
        Data("ArrayTypeBadSize",
             "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[ten]\"><i>65</i></Data>", "",
             "'ten' is not a valid integer value"),
        Data("ArrayTypeBadSecondDimension",
             "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[2, x ]\"><i>65</i></Data>", "",
             "'x' is not a valid integer value"),
        Data("ArrayTypeBadSecondBracket",
             "<Data" + kArray + " SOAP-ENC:arrayType=\"xsd:byte[2][y]\"><i>65</i></Data>", "",
             "'y' is not a valid integer value"),
        Data("ArrayTypeInOtherNamespaceIgnored",
             "<Data" + kArray + " arrayType=\"xsd:byte[ten]\"><i>65</i></Data>", "A"),
        Data("ItemsTrimmedAndCut",
             "<Data" + kArray + "><i> 65 </i><i>300</i><i>-1</i><i>$41</i><i>256</i></Data>",
             std::string("A,\xFF" "A") + '\0'),
        Data("ItemTypeAndNilIgnored",
             "<Data" + kArray + "><i xsi:type=\"xsd:string\">65</i><i xsi:nil=\"true\">66</i></Data>",
             "AB"),
        Data("EmptyItem", "<Data" + kArray + "><i>65</i><i/></Data>", "",
             "'' is not a valid integer value"),
        Data("ItemNotANumber", "<Data" + kArray + "><i>A</i></Data>", "",
             "'A' is not a valid integer value"),
        Data("ItemWithChild", "<Data" + kArray + "><i><j>65</j></i></Data>", "",
             "Element does not contain a single text node"),
        Data("ItemTextAndCommentsIgnored", "<Data" + kArray + ">QUJD<i>65</i><!-- c --></Data>",
             "A"),
        Data("StringTypedIsArrayForm", "<Data xsi:type=\"xsd:string\">QUJD</Data>", ""),
        Data("SoapEncBase64InOtherNamespace",
             "<Data xmlns:q=\"urn:q\" xsi:type=\"q:base64\">QUJD</Data>", ""),
        Data("DefaultNamespaceNotApplied",
             "<Data xmlns=\"http://schemas.xmlsoap.org/soap/encoding/\" xsi:type=\"base64\">QUJD"
             "</Data>",
             ""),
        Data("AnyTypeAttributeAsLastResort", "<Data type=\"xsd:string\">QUJD</Data>", ""),
        Data("Xsi2001BeforeOthers",
             "<Data type=\"xsd:base64Binary\" xsi:type=\"xsd:string\">QUJD</Data>", ""),
        Data("Xsi1999BeforeAnyType",
             "<Data type=\"xsd:string\" xmlns:i=\"http://www.w3.org/1999/XMLSchema-instance\""
             " i:type=\"xsd:base64Binary\">QUJD</Data>",
             "ABC"),
        // References
        BytesCase{"HrefToBase64",
                  Upload("<Arq>f</Arq><Data href=\"#5\"/>",
                         "<NS2:base64Binary xmlns:NS2=\"urn:x\" id=\"5\" xsi:type=\"xsd:base64Binary\">"
                         "QUJD</NS2:base64Binary>"),
                  "ABC", ""},
        BytesCase{"HrefTypeIsTheTargets",
                  Upload("<Arq>f</Arq><Data" + kArray + " href=\"#5\"/>", "<V id=\"5\">QUJD</V>"),
                  "ABC", ""},
        BytesCase{"HrefToArrayElement",
                  Upload("<Arq>f</Arq><Data href=\"#a\"/>",
                         "<SOAP-ENC:Array id=\"a\"><i>65</i><i>66</i></SOAP-ENC:Array>"),
                  "AB", ""},
        BytesCase{"ItemReferencesFromTheOperation",
                  Upload("<Arq>f</Arq><Data" + kArray + "><i href=\"#i1\"/><i>66</i>"
                         "<i href=\"#i3\"/></Data><V id=\"i1\">65</V>",
                         "<V id=\"i3\">67</V>"),
                  "ABC", ""},
        // The search starts at the operation's children, so an id among the items is missed
        // and the referring item is read itself.
        BytesCase{"ItemReferenceAmongItemsNotFound",
                  Upload("<Arq>f</Arq><Data" + kArray + "><i href=\"#i1\"/><V id=\"i1\">65</V>"
                         "</Data>"),
                  "", "'' is not a valid integer value"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// The Base64 text of an element that a reference can reach stays readable for later
// parameters; none of the served operations reads bytes before text, so a local
// description shows it.
TEST(Decoder, ReferencedBase64StaysForLaterReaders) {
  // Called first for the same reason as in OverloadedInterface: the built-in types named in the
  // tables must exist by then.
  Transfer();
  TIntfMetaData meta;
  meta.name = "IBytesFirst";
  // The order is the point of this table: Bytes is slot 0 and is read before Text, which then
  // refers back to the same element.
  static constexpr TIntfParamEntry kParams[] = {{"Bytes", types::ByteDynArray()},
                                                {"Text", types::String()}};
  static constexpr TIntfMethEntry kMethods[] = {{"Put", 0, kParams, nullptr}};
  meta.methods = kMethods;
  TIntfEntry entry;
  entry.name = meta.name;
  // Keeps a pointer to the local meta, which therefore has to live until Decode returns.
  entry.info = &meta;
  // The href of Text leads to its own sibling, the Bytes element with id "b".
  Outcome out = Decode(Request("<Put><Bytes id=\"b\">QUJD</Bytes><Text href=\"#b\"/></Put>"), entry);
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.Bytes(0), "ABC");
  // Text must get the encoded characters, not "ABC" and not an empty string, so reading the bytes
  // may not consume or replace the element's text.
  EXPECT_EQ(out.Text(1), "QUJD");
}

// A value far larger than the parser's chunks arrives whole.
TEST(Decoder, LargeBase64ValueRoundTrips) {
  // That is 5242887 bytes, a multiple of 3, so the encoding is 6990516 characters without padding,
  // not counting line breaks.
  std::vector<std::uint8_t> bytes(5 * 1024 * 1024 + 7);
  // The seed is fixed and the standard defines this generator's sequence, so each run decodes the
  // same bytes.
  std::mt19937 random(42);
  // The cast keeps the low eight bits of each 32-bit number.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  Outcome out = Decode(Upload("<Arq>big</Arq><Data xsi:type=\"xsd:base64Binary\">" +
                              EncodeBase64Text(bytes) + "</Data>"));
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.Text(0), "big");
  // Compared as one boolean, so a failure reports the mismatch but not the contents.
  EXPECT_TRUE(out.args.at(1).As<TByteDynArray>() == bytes);
}

}  // namespace

namespace {

// Without soTryAllSchema only the 2001 schema-instance namespace names a type.
TEST(Decoder, OlderSchemaTypesNeedTryAllSchema) {
  // The type is given in both older ways, by the 1999 attribute and by one without a namespace,
  // and neither is the 2001 form. Both say string, so the result shows whether either was taken
  // into account.
  const std::string request =
      Upload("<Arq>f</Arq><Data xmlns:i=\"http://www.w3.org/1999/XMLSchema-instance\""
             " i:type=\"xsd:string\" type=\"xsd:string\">QUJD</Data>");
  Outcome all = Decode(request);
  ASSERT_FALSE(all.error) << *all.error;
  // A string type selects the array form, and Data has no child elements, so the text "QUJD"
  // yields nothing.
  EXPECT_EQ(all.Bytes(1), "");  // array form: a string type is no Base64 type
  // This argument replaces the fixture's default options instead of adding to them, which is how
  // soTryAllSchema gets switched off.
  Outcome strict = Decode(request, Transfer(), soSendMultiRefObj);
  ASSERT_FALSE(strict.error) << *strict.error;
  EXPECT_EQ(strict.Bytes(1), "ABC");  // no type seen: Base64
}

}  // namespace
