// Envelope checks, header entries, encodingStyle and the choice of operation.
#include <gtest/gtest.h>

#include "decode_fixture.h"

using namespace norvo;
using namespace norvo::decodetest;

namespace {

// The smallest request that works: Download is operation 1 of the transfer interface, between
// AvailableFiles (0) and Upload (2).
constexpr const char kDownloadX[] =
    "<NS1:Download xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\"><Arq>x</Arq></NS1:Download>";

struct Case {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string request;
  // Rows that expect an error put 0 here; Check does not look at it for them, so 0 means
  // AvailableFiles only in a row without an error.
  int operation;      // expected operation when `error` is empty
  std::string error;  // expected message, or "" for success
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Case. Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs one row for the three suites that use Case. An expected failure must arrive as a plain
// Exception: remotable is set only for ERemotableException, which the mustUnderstand tests check
// on their own.
void Check(const Case& c) {
  Outcome out = Decode(c.request);
  if (c.error.empty()) {
    // The message is evaluated only if the assertion fails, and then the optional holds a value,
    // so the dereference is valid.
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.operation, c.operation);
  } else {
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, c.error);
    EXPECT_FALSE(out.remotable);
  }
}

// Expected when the document element is not a SOAP 1.1 Envelope, or when that Envelope has no
// content besides blanks.
const char kInvalid[] = "Invalid SOAP request";
// Expected when the Envelope is accepted but no element is found that could name an operation, be
// it for want of a Body or because the Body holds only text or comments.
const char kNoOperation[] = "Invalid SOAP request: the Body names no operation";

// ---- envelope

class EnvelopeShape : public testing::TestWithParam<Case> {};
TEST_P(EnvelopeShape, DecodesOrRejects) { Check(GetParam()); }

// The Envelope is matched by namespace and exact local name, whatever the prefix. A Body is
// accepted in another namespace, but "body" is just an unknown child and is skipped. Blank content
// counts as an empty Envelope, whereas a comment counts as content and leads to the message about
// the missing operation. A second Body is rejected even if one of the two is empty. In
// DefaultNamespace the operation and its parameter inherit the SOAP namespace and are still found.
INSTANTIATE_TEST_SUITE_P(
    Decoder, EnvelopeShape,
    testing::Values(
        Case{"SoapPrefix",
             "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
             "<soap:Body>" + std::string(kDownloadX) + "</soap:Body></soap:Envelope>",
             1, ""},
        Case{"EnvPrefix",
             "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
             "<env:Body>" + std::string(kDownloadX) + "</env:Body></env:Envelope>",
             1, ""},
        Case{"DefaultNamespace",
             "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>"
             "<Download><Arq>x</Arq></Download></Body></Envelope>",
             1, ""},
        Case{"BodyInAnyNamespace",
             Envelope("<b:Body xmlns:b=\"urn:other\">" + std::string(kDownloadX) + "</b:Body>"), 1,
             ""},
        Case{"UnknownEnvelopeChildIgnored",
             Envelope("<Extra/><SOAP-ENV:Body>" + std::string(kDownloadX) + "</SOAP-ENV:Body>"), 1,
             ""},
        Case{"Soap12Namespace",
             "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
             "<env:Body>" + std::string(kDownloadX) + "</env:Body></env:Envelope>",
             0, kInvalid},
        Case{"LowerCaseEnvelope",
             "<SOAP-ENV:envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
             "<SOAP-ENV:Body>" + std::string(kDownloadX) + "</SOAP-ENV:Body></SOAP-ENV:envelope>",
             0, kInvalid},
        Case{"EnvelopeWithoutNamespace",
             "<Envelope><Body>" + std::string(kDownloadX) + "</Body></Envelope>", 0, kInvalid},
        Case{"DocumentElementNotEnvelope",
             "<SOAP-ENV:Body xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", 0,
             kInvalid},
        Case{"EmptyEnvelope", Envelope(""), 0, kInvalid},
        Case{"BlankEnvelope", Envelope(" \r\n\t "), 0, kInvalid},
        Case{"NoBody", Envelope("<SOAP-ENV:Header/>"), 0, kNoOperation},
        Case{"CommentOnly", Envelope("<!-- nothing -->"), 0, kNoOperation},
        Case{"EmptyBody", Request(""), 0, kNoOperation},
        Case{"BodyWithOnlyText", Request("Download"), 0, kNoOperation},
        Case{"BodyWithOnlyComment", Request("<!-- Download -->"), 0, kNoOperation},
        Case{"SecondBodyRejected",
             Envelope("<SOAP-ENV:Body>" + std::string(kDownloadX) + "</SOAP-ENV:Body>"
                      "<SOAP-ENV:Body/>"),
             0, "Multiple body elements not supported"},
        Case{"SecondBodyRejectedAfterEmptyOne",
             Envelope("<SOAP-ENV:Body/><SOAP-ENV:Body>" + std::string(kDownloadX) +
                      "</SOAP-ENV:Body>"),
             0, "Multiple body elements not supported"},
        Case{"BodyInOtherCaseIsIgnored",
             Envelope("<SOAP-ENV:body>" + std::string(kDownloadX) + "</SOAP-ENV:body>"), 0,
             kNoOperation}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Decoder, ParseFailureCarriesParserReasonAndLine) {
  Outcome out = Decode("this is not XML");
  ASSERT_TRUE(out.error);
  // The message has three parts joined by CR LF: the parser's reason, the line number and source
  // text. Only the start is fixed here; the next check wants the source text somewhere in it.
  EXPECT_EQ(out.error->rfind("syntax error\r\nLine: 1\r\n", 0), 0u) << *out.error;
  EXPECT_NE(out.error->find("this is not XML"), std::string::npos);

  out = Decode("<a>\n<b></a>");
  ASSERT_TRUE(out.error);
  // The wrong end tag stands on the second line, so the message gives 2 and quotes that line
  // alone, without the "<a>" before it.
  EXPECT_EQ(*out.error, "mismatched tag\r\nLine: 2\r\n<b></a>");
}

TEST(Decoder, EmptyBodyIsAParseFailure) {
  Outcome out = Decode("");
  ASSERT_TRUE(out.error);
  // With no input at all the reason differs from the one for bad syntax. The line number is left
  // open.
  EXPECT_EQ(out.error->rfind("no element found\r\nLine: ", 0), 0u) << *out.error;
  // DecodeRequest threw before its result could be assigned, so the starting value -1 of Outcome
  // remains.
  EXPECT_EQ(out.operation, -1);
}

// ---- header entries

struct HeaderCase {
  const char* name;
  // Placed as written inside SOAP-ENV:Header, so it may hold several entries or none.
  std::string header;
  // True if the header must stop the call. The expected message is fixed in the test, so the entry
  // that fails has to be called Auth in these rows.
  bool fails;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class MustUnderstand : public testing::TestWithParam<HeaderCase> {};

// Entries that are not mandatory must leave the call untouched, which is why the operation is
// still checked before the early return.
TEST_P(MustUnderstand, FailsOnlyForOneOrTrue) {
  Outcome out = Decode(Request(kDownloadX, GetParam().header));
  if (!GetParam().fails) {
    EXPECT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.operation, 1);
    return;
  }
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error,
            "Soap header Auth with attribute 'mustUnderstand' set to true was not handled");
  EXPECT_TRUE(out.remotable);
  // The code is held without a prefix here; the answer of the executable shows it as
  // "SOAP-ENV:MustUnderstand".
  EXPECT_EQ(out.faultCode, "MustUnderstand");
}

// The value must be "1", or "true" in either case, with nothing trimmed: " 1" does not count. The
// attribute is recognised in another namespace or in none. Only direct children of the Header are
// examined, so the mark on Inner is passed over, and an entry with "0" does not end the scan.
INSTANTIATE_TEST_SUITE_P(
    Decoder, MustUnderstand,
    testing::Values(
        HeaderCase{"One", "<h:Auth xmlns:h=\"urn:h\" SOAP-ENV:mustUnderstand=\"1\">k</h:Auth>", true},
        HeaderCase{"True", "<Auth SOAP-ENV:mustUnderstand=\"true\"/>", true},
        HeaderCase{"TrueUpperCase", "<Auth mustUnderstand=\"TRUE\"/>", true},
        HeaderCase{"OtherNamespace", "<Auth xmlns:o=\"urn:o\" o:mustUnderstand=\"1\"/>", true},
        HeaderCase{"AfterAnIgnoredEntry",
                   "<Lang SOAP-ENV:mustUnderstand=\"0\"/><Auth SOAP-ENV:mustUnderstand=\"1\"/>",
                   true},
        HeaderCase{"Zero", "<Auth SOAP-ENV:mustUnderstand=\"0\"/>", false},
        HeaderCase{"False", "<Auth SOAP-ENV:mustUnderstand=\"false\"/>", false},
        HeaderCase{"Blank", "<Auth SOAP-ENV:mustUnderstand=\" 1\"/>", false},
        HeaderCase{"Absent", "<Auth>k</Auth>", false},
        HeaderCase{"OnlyOnNestedElement",
                   "<Auth><Inner SOAP-ENV:mustUnderstand=\"1\"/></Auth>", false},
        HeaderCase{"TextOnly", "just text", false}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Envelope children are handled in document order, so the Body has already filled its slot when
// the later Header fails. The slots live in the context, and Decode copies them after catching the
// exception.
TEST(Decoder, HeaderAfterBodyFailsAfterParametersWereRead) {
  Outcome out = Decode(Envelope("<SOAP-ENV:Body>" + std::string(kDownloadX) +
                                "</SOAP-ENV:Body><SOAP-ENV:Header>"
                                "<Auth SOAP-ENV:mustUnderstand=\"1\"/></SOAP-ENV:Header>"));
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.faultCode, "MustUnderstand");
  // Fatal on a mismatch, because Text(0) below would throw on an empty list.
  ASSERT_EQ(out.args.size(), 1u);
  EXPECT_EQ(out.Text(0), "x");
}

// The first Header has nothing mandatory, so the failure can only come from the second. Unlike a
// second Body, a second Header is not an error in itself.
TEST(Decoder, EveryHeaderElementIsProcessed) {
  Outcome out = Decode(Envelope("<SOAP-ENV:Header><A/></SOAP-ENV:Header>"
                                "<SOAP-ENV:Header><Auth mustUnderstand=\"1\"/></SOAP-ENV:Header>"
                                "<SOAP-ENV:Body>" + std::string(kDownloadX) + "</SOAP-ENV:Body>"));
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.faultCode, "MustUnderstand");
}

// The empty Body alone would give the message about the missing operation. That error has to wait
// until the later envelope children are read, so that the mandatory entry is reported instead.
TEST(Decoder, MandatoryHeaderFailsEvenWithoutOperation) {
  Outcome out = Decode(Envelope("<SOAP-ENV:Body/><SOAP-ENV:Header>"
                                "<Auth mustUnderstand=\"1\"/></SOAP-ENV:Header>"));
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.faultCode, "MustUnderstand");
}

// ---- encodingStyle

const std::string kEncStyle = " SOAP-ENV:encodingStyle=\"";
// The whole value is compared, including the final slash. kEncStyle ends inside the opened
// attribute value, so each use appends a URI and the closing quote.
const std::string kSoapEnc = "http://schemas.xmlsoap.org/soap/encoding/";

// Derives the operation from the error: these requests call Download, hence 1 on success. The 0
// for a failure is only a filler.
Case StyleCase(const char* name, const std::string& request, const std::string& error) {
  return Case{name, request, error.empty() ? 1 : 0, error};
}

// Both attribute strings are joined directly to the tag text, so a non-empty one must begin with a
// blank, as kEncStyle does.
std::string DownloadWith(const std::string& opAttrs, const std::string& argAttrs) {
  return "<NS1:Download xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\"" + opAttrs +
         "><Arq" + argAttrs + ">x</Arq></NS1:Download>";
}

class EncodingStyle : public testing::TestWithParam<Case> {};
TEST_P(EncodingStyle, OnlySoapEncodingIsAccepted) { Check(GetParam()); }

// The style is checked on the Envelope, on the operation and on the element matched to a
// parameter. It is ignored on the Body, in the Header, on unmatched or repeated elements, on the
// target of a reference, and when the attribute has no namespace. A list of URIs is not split, so
// the right URI followed by another is rejected as a whole. An empty value is rejected as well,
// which leaves the message ending in a blank. Without an operation, the missing operation is
// reported rather than the bad style.
INSTANTIATE_TEST_SUITE_P(
    Decoder, EncodingStyle,
    testing::Values(
        StyleCase("EnvelopeGood",
                  Envelope("<SOAP-ENV:Body>" + DownloadWith("", "") + "</SOAP-ENV:Body>",
                           kEncStyle + kSoapEnc + "\""),
                  ""),
        StyleCase("EnvelopeOther",
                  Envelope("<SOAP-ENV:Body>" + DownloadWith("", "") + "</SOAP-ENV:Body>",
                           kEncStyle + "urn:x\""),
                  "Unsupported SOAP encodingStyle urn:x"),
        StyleCase("EnvelopeTwoUris",
                  Envelope("<SOAP-ENV:Body>" + DownloadWith("", "") + "</SOAP-ENV:Body>",
                           kEncStyle + kSoapEnc + " urn:x\""),
                  "Unsupported SOAP encodingStyle " + kSoapEnc + " urn:x"),
        StyleCase("EnvelopeWithoutTrailingSlash",
                  Envelope("<SOAP-ENV:Body>" + DownloadWith("", "") + "</SOAP-ENV:Body>",
                           kEncStyle + "http://schemas.xmlsoap.org/soap/encoding\""),
                  "Unsupported SOAP encodingStyle http://schemas.xmlsoap.org/soap/encoding"),
        StyleCase("EnvelopeEmpty",
                  Envelope("<SOAP-ENV:Body>" + DownloadWith("", "") + "</SOAP-ENV:Body>",
                           kEncStyle + "\""),
                  "Unsupported SOAP encodingStyle "),
        StyleCase("EnvelopeBadButNoBody",
                  Envelope("<SOAP-ENV:Header/>", kEncStyle + "urn:x\""), kNoOperation),
        StyleCase("BodyIgnored",
                  Envelope("<SOAP-ENV:Body" + kEncStyle + "urn:x\">" + DownloadWith("", "") +
                           "</SOAP-ENV:Body>"),
                  ""),
        StyleCase("HeaderAndEntryIgnored",
                  Request(DownloadWith("", ""), "<Auth" + kEncStyle + "urn:x\"/>"), ""),
        StyleCase("OperationGood", Request(DownloadWith(kEncStyle + kSoapEnc + "\"", "")), ""),
        StyleCase("OperationOther", Request(DownloadWith(kEncStyle + "urn:y\"", "")),
                  "Unsupported SOAP encodingStyle urn:y"),
        StyleCase("ParameterGood", Request(DownloadWith("", kEncStyle + kSoapEnc + "\"")), ""),
        StyleCase("ParameterOther", Request(DownloadWith("", kEncStyle + "urn:z\"")),
                  "Unsupported SOAP encodingStyle urn:z"),
        StyleCase("UnmatchedElementIgnored",
                  Request("<Download><Other" + kEncStyle + "urn:z\"/><Arq>x</Arq></Download>"),
                  ""),
        StyleCase("SecondArqIgnored",
                  Request("<Download><Arq>x</Arq><Arq" + kEncStyle + "urn:z\"/></Download>"), ""),
        StyleCase("WithoutNamespaceIgnored",
                  Request("<Download encodingStyle=\"urn:z\"><Arq>x</Arq></Download>"), ""),
        StyleCase("ReferencedElementIgnored",
                  Request("<Download><Arq href=\"#1\"/></Download><V id=\"1\"" + kEncStyle +
                          "urn:z\">x</V>"),
                  "")),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- operation selection

class OperationName : public testing::TestWithParam<Case> {};
TEST_P(OperationName, SelectsIgnoringCase) { Check(GetParam()); }

// The first element in the Body names the operation; text and comments before it are skipped and
// later elements are not examined. So "Downloads" passes unnoticed after Upload but fails when it
// comes first. The whole name must match, apart from case, and the message repeats it as written,
// without its prefix.
INSTANTIATE_TEST_SUITE_P(
    Decoder, OperationName,
    testing::Values(
        Case{"AnyPrefixAndNamespace",
             Request("<NS1:download xmlns:NS1=\"urn:elsewhere\"><Arq>x</Arq></NS1:download>"), 1,
             ""},
        Case{"NoNamespace", Request("<AVAILABLEFILES/>"), 0, ""},
        Case{"Upload", Request("<upload/>"), 2, ""},
        Case{"FirstElementAfterComment", Request("<!-- c --><Download/><Upload/>"), 1, ""},
        Case{"LaterElementsIgnored", Request("<Upload/><Downloads/>"), 2, ""},
        Case{"UnknownName", Request("<NS1:Downloads xmlns:NS1=\"urn:x\"/>"), 0,
             "No method named 'Downloads' is supported by interface 'INorvoTransfer'"},
        Case{"UnknownAfterText", Request("text<GetPortTypeList/>"), 0,
             "No method named 'GetPortTypeList' is supported by interface 'INorvoTransfer'"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Overloads are not used by the served interfaces; a local description shows the rule.
struct OverloadedInterface {
  TIntfMetaData meta;
  // Points to meta of the same object, so a copy of this struct would still refer to the
  // original's meta.
  TIntfEntry entry;
  OverloadedInterface() {
    Transfer();  // the built-in types exist
    // Static storage lets these tables outlive the constructor, so the descriptions may go on
    // referring to them.
    static constexpr TIntfParamEntry kOne[] = {{"A", types::String()}};
    static constexpr TIntfParamEntry kTwo[] = {{"A", types::String()}, {"B", types::String()}};
    // "Put" and "PUT" are one name to a decoder that ignores case, so only the parameter count, 1
    // or 2, separates them. "Other" takes no parameters and must not be chosen for an empty "pUt".
    static constexpr TIntfMethEntry kMethods[] = {
        {"Put", 0, kOne, nullptr},
        {"PUT", 1, kTwo, nullptr},
        {"Other", 2, {}, nullptr},
    };
    meta.name = "IOverloaded";
    meta.methods = kMethods;
    entry.name = meta.name;
    entry.info = &meta;
  }
};

// Child elements are counted, whether or not they match a parameter: "<A>1</A><x/>" counts 2 and
// picks operation 1. Text and comments do not count. The chosen method's parameters are then
// matched by name, so A is found behind B.
TEST(Decoder, OverloadsArePickedByInputParameterCount) {
  OverloadedInterface intf;
  struct {
    const char* children;
    int operation;
  } cases[] = {{"<A>1</A>", 0}, {"<A>1</A><x/>", 1}, {"<B/><A>1</A> text <!-- c -->", 1}};
  for (const auto& c : cases) {
    Outcome out = Decode(Request(std::string("<put>") + c.children + "</put>"), intf.entry);
    ASSERT_FALSE(out.error) << c.children << ": " << *out.error;
    EXPECT_EQ(out.operation, c.operation) << c.children;
    EXPECT_EQ(out.Text(0), "1") << c.children;
  }
  // No overload takes 0 or 3 parameters, so the name is reported as unknown. A name without
  // overloads is not held to a count: an empty upload element is accepted in the table above.
  for (const char* children : {"", "<A/><B/><C/>"}) {
    Outcome out = Decode(Request(std::string("<pUt>") + children + "</pUt>"), intf.entry);
    ASSERT_TRUE(out.error) << children;
    EXPECT_EQ(*out.error, "No method named 'pUt' is supported by interface 'IOverloaded'");
  }
}

TEST(Decoder, PublisherInterfaceReadsWideStringParameter) {
  // Operation numbers belong to the interface: here 0 is GetPortTypeList and 1 is
  // GetWSDLForPortType.
  const TIntfEntry& publisher = Interface("IWSDLPublish");
  Outcome out = Decode(Request("<NS1:GetWSDLForPortType xmlns:NS1=\"urn:x\">"
                               "<PortType xsi:type=\"xsd:string\">INorvoTransfer</PortType>"
                               "</NS1:GetWSDLForPortType>"),
                       publisher);
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.operation, 1);
  ASSERT_EQ(out.args.size(), 1u);
  // The slot is read as std::string, the same way as the text parameters of the transfer
  // interface.
  EXPECT_EQ(out.Text(0), "INorvoTransfer");

  // The transfer interface rejects this name in the table above, so the lookup depends on the
  // interface passed in. Without parameters the argument list must end up empty, not keep the slot
  // of an earlier call.
  out = Decode(Request("<getporttypelist/>"), publisher);
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.operation, 0);
  EXPECT_TRUE(out.args.empty());
}

}  // namespace
