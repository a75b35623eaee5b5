// The three response documents of the transfer contract, the publisher's string results,
// the Download text streamed piece by piece, and encoding failures that write nothing.
#include <gtest/gtest.h>

#include <memory>

#include "encode_fixture.h"
#include "platform/DateTime.h"
#include "service/NorvoTransferIntf.h"
#include "soap/Base64Text.h"
#include "xml/XmlWriter.h"

using namespace norvo;
using namespace norvo::encodetest;

namespace {

// Builds the method result from plain tuples, keeping their order, which later decides the ids and
// hrefs. An empty argument still gives a value holding an empty list, not an empty TValue, and the
// zero-length array cases depend on that.
TValue Files(std::initializer_list<std::tuple<std::string, int32_t, TDateTime>> files) {
  TValueList list;
  for (const auto& [name, size, modified] : files) {
    auto f = std::make_shared<TRemoteFile>();
    f->Name = name;
    f->Size = size;
    f->Modified = modified;
    // Each object goes in as a pointer to TRemotable, the same form the failure cases at the end
    // of the file use for their objects.
    list.emplace_back(std::shared_ptr<TRemotable>(f));
  }
  return TValue(std::move(list));
}

// The sum counts in days, with the clock time as the fraction, so callers can shift it by plain
// arithmetic: 03:04:05 plus 0.5 is 15:04:05, and plus 1 is the same time on the next day. A date
// that cannot be encoded is recorded as a failure but does not stop the test.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}

// Reads until the stream returns 0, so reads shorter than asked for are accepted and do not end
// the loop. The piece must be at least 1, because a request for no bytes makes no progress.
std::string ReadAll(TStream& stream, std::size_t piece) {
  std::string out;
  std::string buffer(piece, '\0');
  for (;;) {
    const std::size_t n = stream.Read(buffer.data(), piece);
    if (n == 0) break;
    // Only the first n bytes belong to this read; the rest of the buffer may still hold bytes of
    // an earlier, longer one.
    out.append(buffer, 0, n);
  }
  return out;
}

// This is a plain char array, so call sites begin the concatenation with a std::string; two
// literals cannot be joined with +.
const char kTransferNs[] = R"(xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer")";

}  // namespace

TEST(Response, AvailableFilesThreeFiles) {
  // The expected texts end in Z and show the same clock time as t, which holds only in a zone
  // without an offset.
  ZoneScope zone("UTC0");
  const TDateTime t = At(2024, 1, 2, 3, 4, 5);
  // The second file needs escaping in its name and has size 0; the third has an empty name and the
  // largest 32-bit signed size.
  const TResponseBody body = Respond(
      Transfer(), "AvailableFiles",
      Files({{"plain.txt", 10, t}, {"a&b<c>.txt", 0, t + 1}, {"", 2147483647, t + 0.5}}));
  const std::string text = body.Text();
  // A search limited to position 0 matches only at the very start, so anything before the
  // declaration fails here.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << "no byte-order mark, no encoding item";
  // The name is inserted as given, so callers pass it already escaped. The id must be the number
  // in the matching item's href.
  const auto file = [](int id, const std::string& name, const std::string& size,
                       const std::string& modified) {
    return "<NS2:TRemoteFile id=\"" + std::to_string(id) + R"(" xsi:type="NS2:TRemoteFile">)" +
           "<Name xsi:type=\"xsd:string\">" + name + "</Name>" +
           "<Size xsi:type=\"xsd:int\">" + size + "</Size>" +
           "<Modified xsi:type=\"xsd:dateTime\">" + modified + "</Modified></NS2:TRemoteFile>";
  };
  const std::string expected = ExpectedResponse(
      std::string("<NS1:AvailableFilesResponse ") + kTransferNs +
      R"( xmlns:NS2="urn:NorvoTransferIntf">)" +
      R"(<return xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS2:TRemoteFile[3]">)" +
      R"(<item href="#1"/><item href="#2"/><item href="#3"/></return>)" +
      file(1, "plain.txt", "10", "2024-01-02T03:04:05.000Z") +
      file(2, "a&amp;b&lt;c&gt;.txt", "0", "2024-01-03T03:04:05.000Z") +
      file(3, "", "2147483647", "2024-01-02T15:04:05.000Z") + "</NS1:AvailableFilesResponse>");
  EXPECT_EQ(CanonOf(text), CanonOf(expected));
  // The empty name is still an element with its type.
  EXPECT_NE(CanonOf(text).find(R"(<Name {} xsi:type="xsd:string"></>)"), std::string::npos);
}

TEST(Response, AvailableFilesEmptyStillDeclaresTypesNamespace) {
  const std::string text = Respond(Transfer(), "AvailableFiles", Files({})).Text();
  EXPECT_EQ(CanonOf(text),
            CanonOf(ExpectedResponse(
                std::string("<NS1:AvailableFilesResponse ") + kTransferNs +
                R"( xmlns:NS2="urn:NorvoTransferIntf">)" +
                R"(<return xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS2:TRemoteFile[0]"/>)" +
                "</NS1:AvailableFilesResponse>")));
}

// With soRootRefNodesToBody the multi-reference elements follow the response element as
// children of the Body, which declares the types namespace; nothing else changes.
TEST(Response, MultiRefsInBodyFollowTheResponseElement) {
  ZoneScope zone("UTC0");
  const TDateTime t = At(2024, 1, 2, 3, 4, 5);
  const auto file = [](int id, const std::string& name) {
    return "<NS2:TRemoteFile id=\"" + std::to_string(id) + R"(" xsi:type="NS2:TRemoteFile">)" +
           "<Name xsi:type=\"xsd:string\">" + name + "</Name><Size xsi:type=\"xsd:int\">1</Size>" +
           "<Modified xsi:type=\"xsd:dateTime\">2024-01-02T03:04:05.000Z</Modified></NS2:TRemoteFile>";
  };
  // The files are moved out of the case when it runs, so the table is not const and each case can
  // be used only once.
  struct Case {
    TValue files;
    std::string items, multiRefs;
    int count;
  };
  Case cases[] = {
      {Files({}), "", "", 0},
      {Files({{"a.txt", 1, t}}), R"(<item href="#1"/>)", file(1, "a.txt"), 1},
      {Files({{"a", 1, t}, {"b", 1, t}}), R"(<item href="#1"/><item href="#2"/>)", file(1, "a") + file(2, "b"), 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::string text =
        Respond(Transfer(), "AvailableFiles", std::move(c.files), kModuleOptions | soRootRefNodesToBody).Text();
    // With no items the element closes itself, as in [0]"/>; with two items it becomes [2]">
    // followed by both hrefs and the end tag.
    const std::string array = R"(<return xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS2:TRemoteFile[)" +
                              std::to_string(c.count) + "]\"" + (c.items.empty() ? "/>" : ">" + c.items + "</return>");
    const std::string expected =
        "<?xml version=\"1.0\"?>" + kEnvelopeOpen +
        R"(<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")" +
        R"( xmlns:NS2="urn:NorvoTransferIntf">)" + "<NS1:AvailableFilesResponse " + kTransferNs + ">" + array +
        "</NS1:AvailableFilesResponse>" + c.multiRefs + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(CanonOf(text), CanonOf(expected));
  }
  // Responses without objects are the same in either form.
  for (const char* method : {"Download", "Upload"}) {
    // Two equal values are built because each call to Respond takes its own by move.
    TValue result = std::string(method) == "Download" ? TValue(TByteDynArray{1, 2, 3}) : TValue();
    TValue again = std::string(method) == "Download" ? TValue(TByteDynArray{1, 2, 3}) : TValue();
    // The raw texts are compared here, without CanonOf, so even a difference in form between the
    // two would fail.
    EXPECT_EQ(Respond(Transfer(), method, std::move(result), kModuleOptions | soRootRefNodesToBody).Text(),
              Respond(Transfer(), method, std::move(again)).Text());
  }
}

TEST(Response, EachResponseStartsAgainAtNS1AndId1) {
  ZoneScope zone("UTC0");
  const std::string first = Respond(Transfer(), "AvailableFiles", Files({{"a", 1, 0}})).Text();
  const std::string second = Respond(Transfer(), "AvailableFiles", Files({{"a", 1, 0}})).Text();
  EXPECT_EQ(first, second);
  // Equality alone would also hold if both responses started at some other id.
  EXPECT_NE(second.find("id=\"1\""), std::string::npos);
}

TEST(Response, Download) {
  struct Case {
    TByteDynArray bytes;
    std::string returnElement;
  };
  // Three bytes fill four Base64 characters exactly, while the two bytes FF 00 give three
  // characters and one "=". No bytes at all must still give a typed element.
  const Case cases[] = {
      {{}, R"(<return xsi:type="xsd:base64Binary"/>)"},
      {{'a', 'b', 'c'}, R"(<return xsi:type="xsd:base64Binary">YWJj</return>)"},
      {{0xFF, 0x00}, R"(<return xsi:type="xsd:base64Binary">/wA=</return>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.returnElement);
    const std::string text = Respond(Transfer(), "Download", TValue(c.bytes)).Text();
    EXPECT_EQ(CanonOf(text), CanonOf(ExpectedResponse(std::string("<NS1:DownloadResponse ") +
                                                      kTransferNs + ">" + c.returnElement +
                                                      "</NS1:DownloadResponse>")));
  }
}

TEST(Response, UploadHasAnEmptyResponseElement) {
  const std::string text = Respond(Transfer(), "Upload", TValue()).Text();
  EXPECT_EQ(CanonOf(text), CanonOf(ExpectedResponse(std::string("<NS1:UploadResponse ") +
                                                    kTransferNs + "/>")));
}

// The Download text is generated while the body is read: whatever the piece sizes, the
// bytes equal the pushed serialisation and the Base64 text of the file, and the size is
// known before reading.
TEST(Response, StreamedDownloadEqualsWholeSerialisation) {
  // 57 bytes encode to 76 characters, so 56, 57 and 58 lie just around that length, and 114 and
  // 5700 are multiples of it. The sizes also leave every remainder modulo 3: 57 none, 1 and 58
  // one, 56 and 100001 two, so all paddings occur.
  for (std::size_t size : {1u, 56u, 57u, 58u, 114u, 5700u, 100001u}) {
    TByteDynArray bytes(size);
    // i * 7 alone repeats every 256 bytes; the added i / 251 shifts each repeat, so a swapped or
    // repeated block shows. Byte 0 is 0, but byte 256 is 1793 modulo 256, which is 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const std::string expected =
        ExpectedResponse(std::string("<NS1:DownloadResponse ") + kTransferNs +
                         R"(><return xsi:type="xsd:base64Binary">)" +
                         EncodeBase64(bytes, kBase64XmlCrLf) + "</return></NS1:DownloadResponse>");
    for (std::size_t piece : {1u, 7u, 82u, 8192u, 65536u}) {
      SCOPED_TRACE("size " + std::to_string(size) + ", piece " + std::to_string(piece));
      TResponseBody body = Respond(Transfer(), "Download", TValue(bytes));
      // Stops here if nothing is generated on demand, since the comparisons below would then prove
      // nothing about streaming.
      ASSERT_TRUE(body.HasProducers());
      // Text is called before TakeStream on the same body, so producing the whole text must leave
      // the body able to produce it again.
      const std::string pushed = body.Text();
      std::unique_ptr<TStream> stream = body.TakeStream();
      EXPECT_EQ(stream->Size(), pushed.size());
      const std::string pulled = ReadAll(*stream, piece);
      ASSERT_EQ(pulled, pushed);
      // The check against pushed shows only that both paths agree; this one compares them with a
      // text built separately from EncodeBase64.
      EXPECT_EQ(CanonOf(pulled), CanonOf(expected));
    }
  }
}

TEST(Response, PublisherStringResults) {
  const TIntfEntry& publish = Interface("IWSDLPublish");
  const std::string ns = "xmlns:NS1=\"" + std::string(publish.nameSpace) + "\"";

  // The markup characters must be escaped, while the two UTF-8 bytes C3 A9 pass through unchanged.
  const std::string wsdl =
      Respond(publish, "GetWSDLForPortType", TValue(std::string("<a>&\xC3\xA9"))).Text();
  EXPECT_EQ(CanonOf(wsdl),
            CanonOf(ExpectedResponse("<NS1:GetWSDLForPortTypeResponse " + ns +
                                     R"(><return xsi:type="xsd:string">&lt;a&gt;&amp;)"
                                     "\xC3\xA9</return></NS1:GetWSDLForPortTypeResponse>")));

  // Strings are written inside their items with a type each, unlike objects, whose items only
  // refer to elements by id.
  const std::string list =
      Respond(publish, "GetPortTypeList",
              TValue(TValueList{std::string("IWSDLPublish"), std::string("INorvoTransfer")}))
          .Text();
  EXPECT_EQ(CanonOf(list),
            CanonOf(ExpectedResponse(
                "<NS1:GetPortTypeListResponse " + ns +
                R"(><return xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="xsd:string[2]">)"
                R"(<item xsi:type="xsd:string">IWSDLPublish</item>)"
                R"(<item xsi:type="xsd:string">INorvoTransfer</item>)"
                "</return></NS1:GetPortTypeListResponse>")));

  const std::string none = Respond(publish, "GetTypeSystemsList", TValue(TValueList{})).Text();
  EXPECT_NE(none.find("SOAP-ENC:arrayType=\"xsd:string[0]\""), std::string::npos) << none;
}

// Values that cannot be written fail with their message, and BuildResponse leaves the
// body untouched.
TEST(Response, EncodingFailuresWriteNothing) {
  // The descriptors are static because the case table and the objects refer to them by address.
  static TTypeInfo setType{TTypeKind::tkSet, "TFlags", "Test"};
  // Its parent is TRemotable but it is not registered here, so it gets past the ancestry check and
  // fails on registration.
  static TClassInfo unregistered = [] {
    TClassInfo c;
    c.name = "TUnregistered";
    c.unitName = "Test";
    c.parent = &TRemotable::StaticClassInfo();
    return c;
  }();
  static const TTypeInfo* unregisteredType = MakeClassType(&unregistered);
  // No parent is set, so this class counts as foreign although the C++ object carrying it does
  // derive from TRemotable: the encoder goes by the class info.
  static TClassInfo foreign = [] {
    TClassInfo c;
    c.name = "TForeign";
    c.unitName = "Test";
    return c;
  }();
  static const TTypeInfo* foreignType = MakeClassType(&foreign);
  // Reports whichever class info it was given, so one C++ type serves both object cases. The
  // pointer is not owned.
  struct Object : TRemotable {
    const TClassInfo* cls;
    explicit Object(const TClassInfo* c) : cls(c) {}
    const TClassInfo& ClassInfo() const noexcept override { return *cls; }
  };

  struct Case {
    const TTypeInfo* type;
    TValue value;
    std::string message;
  };
  const Case cases[] = {
      {&setType, TValue(int32_t{1}),
       "Datatype of TypeKind: tkSet not supported as argument for remote invocation"},
      {unregisteredType, TValue(std::shared_ptr<TRemotable>(std::make_shared<Object>(&unregistered))),
       "Remotable Type TUnregistered not registered"},
      {foreignType, TValue(std::shared_ptr<TRemotable>(std::make_shared<Object>(&foreign))),
       "Conversion from class TForeign to SOAP is not supported - SOAP classes must derive "
       "from TRemotable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TResponseBody body;
    try {
      // Another exception type is not caught below and fails the test by itself.
      RespondGet(c.type, c.value, body);
      ADD_FAILURE() << "no failure";
    } catch (const ESOAPEncodeError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Runs after the catch, so it sees the body as the failed call left it.
    EXPECT_TRUE(body.Empty());
  }
}
