// A request decoded while it is read gives what the same request decoded from memory
// gives: the operation, every argument (bytes decoded into a file included) and every
// fault text, with the input arriving in pieces of any size.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "soapdecode/decode_fixture.h"
#include "service/ReceivedBytes.h"
#include "soap/Base64Text.h"

namespace norvo::decodetest {
namespace {

// Hands out the request in pieces of a fixed size.
class PieceInput final : public XmlInput {
public:
  // The view doesn't own the bytes, so the string behind it must outlive the input object.
  // DecodeStreamed meets this by taking the request by reference and keeping the input local.
  PieceInput(std::string_view data, std::size_t piece) : data_(data), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t count) override {
    // The smallest of three limits wins: the caller's room, the piece size and what is left. Ten
    // bytes in pieces of 4 come out as 4, 4, 2 and then 0. That final 0 marks the end of input,
    // and at_ can never pass the end of the data.
    const std::size_t n = std::min({count, piece_, data_.size() - at_});
    std::copy_n(data_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

private:
  std::string_view data_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The interface without the operation's own placement of received bytes: they go to a
// spare file, which the test can read back.
const TIntfEntry& SpareOnly(const TIntfEntry& intf) {
  // The methods, their metadata and the entry are copied so that clearing receiveBytes leaves the
  // registered interface untouched. They are static because the returned entry points into them
  // after the call ends. They are filled on the first call only, so a later call with a different
  // interface would still get the first one back.
  static std::vector<TIntfMethEntry> methods(intf.info->methods.begin(),
                                             intf.info->methods.end());
  static TIntfMetaData info = *intf.info;
  static TIntfEntry entry = intf;
  for (TIntfMethEntry& m : methods) m.receiveBytes = nullptr;
  info.methods = methods;
  entry.info = &info;
  return entry;
}

// Must gather its Outcome the way the fixture's Decode does, since the test compares the two field
// by field. Exceptions are turned into fields here, so a request that fails to decode is an
// ordinary result and not a test abort.
Outcome DecodeStreamed(const std::string& request, std::size_t piece) {
  Outcome out;
  TInvContext ctx;
  // Declared after ctx so that it is destroyed before it; the scope refers to the context and must
  // not outlive it.
  TInvContext::CurrentScope scope(ctx);
  THeaderList headers;
  try {
    PieceInput input(request, piece);
    // The full request size is handed over up front although the bytes arrive piece by piece. If
    // this call throws, out.operation keeps its initial value.
    out.operation = DecodeRequest(input, request.size(), SpareOnly(Transfer()), ctx, headers, kModuleOptions);
  } catch (const ERemotableException& e) {
    // Handlers are tried in order, so the remotable kind has to come before the general one. Only
    // this branch sets faultCode and remotable; for any other Exception they stay as Outcome
    // initialises them.
    out.error = e.Message();
    out.faultCode = e.FaultCode();
    out.remotable = true;
  } catch (const Exception& e) {
    out.error = e.Message();
  }
  // Runs after a failure too, so arguments filled before the fault are compared as well. Received
  // files are replaced by byte arrays because Shown has no case for TReceivedBytes and would print
  // just "other", hiding the content.
  for (TValue& v : ctx.Args()) {
    if (!v.Is<std::shared_ptr<TReceivedBytes>>()) continue;
    std::string bytes;
    EXPECT_TRUE(v.As<std::shared_ptr<TReceivedBytes>>()->ReadAll(bytes));
    v = TValue(TByteDynArray(bytes.begin(), bytes.end()));
  }
  // Taken only after the loop, so that the outcome holds the byte arrays and not the file handles.
  out.args = ctx.Args();
  return out;
}

std::string Base64Of(const std::string& bytes) {
  return EncodeBase64(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Gives bytes that are the same on every run. The i / 7 term stops the sequence from repeating
// every 256 bytes, so a block dropped or doubled at such a distance shows. For example, i = 1
// gives 131, i = 2 gives 262 & 0xFF = 6, and i = 7 gives (917 + 1) & 0xFF = 150.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

std::string Upload(const std::string& params) { return Request(Operation("Upload", params)); }

// The argument kinds a request fills, as text to compare.
std::string Shown(const TValue& v) {
  // The prefix keeps kinds apart: the string ABC and the bytes ABC print as "text ABC" and "bytes
  // ABC" and so do not compare equal.
  if (v.Is<std::string>()) return "text " + v.As<std::string>();
  if (v.Is<TByteDynArray>()) return "bytes " + std::string(v.As<TByteDynArray>().begin(), v.As<TByteDynArray>().end());
  // Every other kind collapses into "other", so a difference between two such values would go
  // unnoticed.
  return v.Empty() ? "empty" : "other";
}

struct Case {
  std::string name;
  std::string request;
};

// Lists requests only, with no expected results: the test gets those by decoding the same request
// from memory. Many of these are meant to fail, and then it is the fault that has to match.
std::vector<Case> Cases() {
  // 716,800 bytes become 955,736 Base64 characters before line breaks, which spans several of the
  // parser's 256 KiB reads.
  const std::string big = Base64Of(Pattern(700 << 10));
  const std::string data = "<Data xsi:type=\"xsd:base64Binary\">" + big + "</Data>";
  // 3 MiB of bytes become 4 MiB of Base64 characters, for the cases where a long text sits in an
  // element reached through href.
  const std::string longer = Base64Of(Pattern(3 << 20));
  // The length is rounded down to a multiple of 76, which is also a multiple of 4, so the text is
  // whole Base64 groups without a single line break.
  const std::string oneLine = "<Data>" + std::string(big.size() / 76 * 76, 'Q') + "</Data>";
  // Line breaks as a Download response writes them: the CR as a reference.
  const std::string crText = EncodeBase64(
      std::span(reinterpret_cast<const uint8_t*>(Pattern(700 << 10).data()), 700 << 10), kBase64XmlCrLf);
  std::vector<Case> cases = {
      {"ArqThenData", Upload("<Arq>a.bin</Arq>" + data)},
      {"DataThenArq", Upload(data + "<Arq>a.bin</Arq>")},
      {"SmallData", Upload("<Arq>a</Arq><Data>QUJD</Data>")},
      {"EmptyData", Upload("<Arq>a</Arq><Data></Data>")},
      {"WhiteSpaceOnlyData", Upload("<Arq>a</Arq><Data>\r\n  </Data>")},
      {"DataWithCharacterReferences", Upload("<Arq>a</Arq><Data>QU&#74;D&#13;\nRE&#x56;G</Data>")},
      {"DataWithEntityReferences", Upload("<Arq>a</Arq><Data>QUJD&amp;REVG&lt;</Data>")},
      {"DataAsCData", Upload("<Arq>a</Arq><Data> <![CDATA[" + big + "]]> </Data>")},
      {"DataTextAndCData", Upload("<Arq>a</Arq><Data>QUJD<![CDATA[REVG]]></Data>")},
      {"DataCutByComment", Upload("<Arq>a</Arq><Data>" + big + "<!--x-->QUJD</Data>")},
      {"DataWithCommentOnly", Upload("<Arq>a</Arq><Data> <!--x--> </Data>")},
      {"DataWithChildElement", Upload("<Arq>a</Arq><Data>QUJD<x>REVG</x></Data>")},
      {"DataWithBlankAroundChild", Upload("<Arq>a</Arq><Data> <x>REVG</x> </Data>")},
      {"DataWithId", Upload("<Arq>a</Arq><Data id=\"d\">" + big + "</Data>")},
      {"DataByHref", Request(Operation("Upload", "<Arq>a</Arq><Data href=\"#d\"/>") + "<B id=\"d\">" + big + "</B>")},
      {"DataByHrefToALongText",
       Request(Operation("Upload", "<Arq>a</Arq><Data href=\"#d\"/>") + "<B id=\"d\">" + longer + "</B>")},
      {"ArqByHrefToALongText",
       Request(Operation("Upload", "<Arq href=\"#d\"/><Data>QUJD</Data>") + "<B id=\"d\">" + longer + "</B>")},
      {"ItemByHrefToALongText",
       Request(Operation("Upload", "<Arq>a</Arq><Data xsi:type=\"SOAP-ENC:Array\"><i href=\"#d\"/></Data>") +
               "<B id=\"d\">" + longer + "</B>")},
      {"LongTextReferencedTwice",
       Request(Operation("Upload", "<Arq>a</Arq><Data href=\"#d\"/>") +
               "<B id=\"d\">" + longer + "</B>", "<h href=\"#d\"/>")},
      {"DataByHrefToALongTextWithAComment",
       Request(Operation("Upload", "<Arq>a</Arq><Data href=\"#d\"/>") + "<B id=\"d\">" + longer + "<!--c--></B>")},
      {"DataByEmptyHref", Upload("<Arq>a</Arq><Data href=\"\">QUJD</Data>")},
      {"DataTypedString", Upload("<Arq>a</Arq><Data xsi:type=\"xsd:string\">QUJD</Data>")},
      {"DataTypedBase64InEncoding", Upload("<Arq>a</Arq><Data xsi:type=\"SOAP-ENC:base64\">QUJD</Data>")},
      {"DataTypedOtherBase64", Upload("<Arq>a</Arq><Data xmlns:b=\"urn:b\" xsi:type=\"b:base64\">QUJD</Data>")},
      {"DataAsItems", Upload("<Arq>a</Arq><Data xsi:type=\"SOAP-ENC:Array\"><i>65</i><i>66</i></Data>")},
      {"TwoDataElements", Upload("<Arq>a</Arq><data>QUJD</data>" + data)},
      {"ArqByHref", Request(Operation("Upload", "<Arq href=\"#a\"/>" + data) + "<s id=\"a\">x.bin</s>")},
      {"OneLongLine", Upload("<Arq>a</Arq>" + oneLine)},
      {"DataWithCrReferences", Upload("<Arq>a</Arq><Data>" + crText + "</Data>")},
      {"DataWithCrAndOtherReferences",
       Upload("<Arq>a</Arq><Data>" + crText.substr(0, 300000) + "&#65;&#x42;&amp;" +
              crText.substr(300000) + "</Data>")},
      {"DataByHrefToATextWithCrReferences",
       Request(Operation("Upload", "<Arq>a</Arq><Data href=\"#d\"/>") + "<B id=\"d\">" + crText + "</B>")},
      {"InvalidUtf8InData", Upload("<Arq>a</Arq><Data>QU\xFF" "JD</Data>")},
      {"Latin1Declaration",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Upload("<Arq>\xE9</Arq><Data>QUJD\xE9" "REVG</Data>").substr(21)},
      {"MultipleBodies", Envelope("<SOAP-ENV:Body>" + Operation("Upload", "<Arq>a</Arq>" + data) +
                                  "</SOAP-ENV:Body><SOAP-ENV:Body/>")},
      {"NoOperation", Request("")},
      {"OtherOperation", Request(Operation("Download", "<Arq>a</Arq>" + data))},
      {"UnknownOperation", Request(Operation("Uploads", "<Arq>a</Arq>" + data))},
      {"MandatoryHeaderAfterBody",
       Envelope("<SOAP-ENV:Body>" + Operation("Upload", "<Arq>a</Arq>" + data) +
                "</SOAP-ENV:Body><SOAP-ENV:Header><h SOAP-ENV:mustUnderstand=\"1\"/></SOAP-ENV:Header>")},
      {"NotXml", "hello"},
      {"Empty", ""},
      {"DeclarationOnly", "<?xml version=\"1.0\"?>"},
  };
  // Byte arrays sent as items: the items are taken while parsing up to the first one that
  // cannot be (href, id, not one valid integer text), which stays in the tree with the rest.
  std::string manyItems;
  // The values run from -20 to 279, so some lie below zero and some above 255: item 0 is -20, item
  // 1 is 17 and item 8 is 296 - 20 = 276.
  for (int i = 0; i < 5000; ++i) manyItems += "<item>" + std::to_string((i * 37) % 300 - 20) + "</item>\n";
  // The declared size stays 3 unless a case passes another type, even where the content has two,
  // five or 5000 items.
  const auto items = [](const std::string& content, const std::string& type = "xsd:byte[3]") {
    return "<Arq>a</Arq><Data xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" + type + "\">" +
           content + "</Data>";
  };
  const std::vector<Case> itemCases = {
      {"ManyItems", Upload(items(manyItems, "xsd:byte[5000]"))},
      {"ItemsInEveryIntegerForm",
       Upload(items("<i xsi:type=\"xsd:byte\"> 65 </i><i>$42</i><i>0x43</i><i>-1</i><i><![CDATA[66]]></i>"))},
      {"ItemsThenAnInvalidOne", Upload(items("<i>65</i><i>x</i><i>67</i>"))},
      {"ItemsThenAnEmptyOne", Upload(items("<i>65</i><i/>"))},
      {"ItemsThenOneWithAChild", Upload(items("<i>65</i><i><b>1</b></i><i>67</i>"))},
      {"ItemsThenOneByHref",
       Request(Operation("Upload", items("<i>65</i><i href=\"#r\"/><i>67</i>")) + "<r id=\"r\">66</r>")},
      {"ItemsThenOneWithId",
       Request(Operation("Upload", items("<i>65</i><i id=\"z\">66</i><i>67</i>")), "<h href=\"#z\"/>")},
      {"ItemsWithTextBetween", Upload(items("<i>65</i>junk<i>66</i>"))},
      {"ItemsWithBadDimensions", Upload(items(manyItems, "xsd:byte[x]"))},
      {"ItemsThenAParseError", Upload(items(manyItems)).substr(0, Upload(items(manyItems)).size() - 20)},
      {"ItemsThenAnotherOperation", Request(Operation("Upload", items(manyItems)) + Operation("Download", "<Arq>a</Arq>"))},
  };
  cases.insert(cases.end(), itemCases.begin(), itemCases.end());
  // Parse errors at every kind of place: in the first piece, far into a long text, on
  // a line that starts pieces earlier, at the very end.
  const std::string whole = Upload("<Arq>a</Arq>" + data);
  cases.push_back({"CutAtTheLastByte", whole.substr(0, whole.size() - 1)});
  cases.push_back({"CutInsideTheBase64", whole.substr(0, whole.size() / 2)});
  // Adding 1 keeps the carriage return and drops the line feed, so the input ends between the two.
  // The text needs a line break in its second half: with none found, npos + 1 wraps to 0 and the
  // request would be empty.
  cases.push_back({"CutAfterCarriageReturn", whole.substr(0, whole.find("\r\n", whole.size() / 2) + 1)});
  cases.push_back({"MarkupErrorAfterTheData", whole.substr(0, whole.size() - 30) + "<<" + whole.substr(whole.size() - 30)});
  // The 7 characters removed are the closing </Data> tag, which is put back after the undeclared
  // entity. The error therefore sits at the end of a line that began many pieces earlier.
  cases.push_back({"ErrorFarIntoOneLongLine", Upload("<Arq>a</Arq>" + oneLine.substr(0, oneLine.size() - 7) + "&bad;</Data>")});
  cases.push_back({"ErrorInTheFirstPiece", Upload("<Arq>a<</Arq>" + data)});
  // The length is given because the literal holds NUL bytes; from the pointer alone the string
  // would end after three bytes.
  cases.push_back({"Utf16", std::string("\xFF\xFE<\0x\0/\0>\0", 8)});
  // A line break or reference cut by the end of the first piece the parser reads (256 KiB):
  // each is taken whole with the piece after it, or fails where it fails from memory.
  const std::size_t textStart = whole.find("<Data") + data.find('>') + 1;
  const std::pair<const char*, std::string_view> cuts[] = {
      {"Cr", "&#13;\n"},          {"HexCr", "&#xD;\n"},       {"CrLf", "\r\n"},
      {"LoneCr", "\rQUJD"},       {"CrTwice", "\r\r\n"},     {"Letter", "&#65;"},
      {"Amp", "&amp;"},           {"NotACharacter", "&#14;"}, {"Unclosed", "&#13 "},
      {"CrThenError", "&#13;\n&bogus;"},
  };
  for (const auto& [name, cut] : cuts)
    for (std::size_t shift = 0; shift <= 5; ++shift) {
      // Places the cut text at request offset 262144 - shift. Shift 0 starts it exactly at the
      // second piece, while shift 3 splits "&#13;\n" into "&#1" and "3;\n". This relies on the
      // request built below having the same bytes as whole up to textStart.
      const std::size_t at = (256 << 10) - shift - textStart;
      const std::string text = crText.substr(0, at) + std::string(cut) + crText.substr(at);
      cases.push_back({std::string("Cut") + name + std::to_string(shift),
                       Upload("<Arq>a</Arq>" + data.substr(0, data.find('>') + 1) + text + "</Data>")});
    }
  return cases;
}

TEST(StreamedDecode, SameOutcomeAsFromMemory) {
  for (const Case& c : Cases()) {
    const Outcome expected = Decode(c.request, SpareOnly(Transfer()));
    // The first size exceeds every request, so the parser's own read size decides where pieces
    // end. 4093 shares no factor with the 256 KiB buffer, so its boundaries drift across it, and 1
    // puts a boundary between every two bytes.
    for (std::size_t piece : {std::size_t{1} << 30, std::size_t{4093}, std::size_t{1}}) {
      if (piece == 1 && c.request.size() > (64 << 10)) continue;  // a byte at a time only where it is quick
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
      const Outcome got = DecodeStreamed(c.request, piece);
      EXPECT_EQ(got.operation, expected.operation);
      EXPECT_EQ(got.error, expected.error);
      EXPECT_EQ(got.faultCode, expected.faultCode);
      // An ASSERT because the loop below indexes both lists. A mismatch leaves the test function,
      // so the remaining cases do not run.
      ASSERT_EQ(got.args.size(), expected.args.size());
      for (std::size_t i = 0; i < got.args.size(); ++i) EXPECT_EQ(Shown(got.args[i]), Shown(expected.args[i])) << "argument " << i;
    }
  }
}

}  // namespace
}  // namespace norvo::decodetest
