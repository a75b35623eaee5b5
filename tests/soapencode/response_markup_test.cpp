// Values written as markup against the same values written as elements: the two texts
// must be the same bytes, for every shape of value and every writing option; what only
// elements can write is refused, and BuildResponse then answers as the element writer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encode_fixture.h"
#include "service/NorvoTransferIntf.h"
#include "service/Remotable.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"
#include "soap/ResponseMarkup.h"
#include "soap/SoapEnvelope.h"
#include "xml/XmlWriter.h"

using namespace norvo;
using namespace norvo::encodetest;

namespace {

constexpr std::string_view kUnit = "MarkupTest";
constexpr std::string_view kTypesUri = "urn:markup-test";

// An object with a member of every shape: scalars, a nested object, an array of strings.
class TNode : public TRemotable {
public:
  std::string Name;
  int32_t Count = 0;
  TDateTime When = 0;
  std::shared_ptr<TRemotable> Child;
  TValueList Tags;
  const TClassInfo& ClassInfo() const noexcept override;
};
class TDerivedNode : public TNode {
public:
  std::string Extra;
  const TClassInfo& ClassInfo() const noexcept override;
};
// Members only elements can write: bytes, and a member sent as an attribute.
class TBytesHolder : public TRemotable {
public:
  TByteDynArray Data;
  const TClassInfo& ClassInfo() const noexcept override;
};
class TKeyed : public TRemotable {
public:
  std::string Key;
  const TClassInfo& ClassInfo() const noexcept override;
};

// The cast is unchecked and holds for TNode and its descendants, the classes whose member lists
// reach these getters.
const TNode& Node(const TRemotable& r) { return static_cast<const TNode&>(r); }

// The tables form a ring: the member list needs the address of kNodeType, the class info points to
// the members, and kNodeType is built from the class info. Declaring the types first allows their
// addresses to be taken before they are filled in.
extern const TTypeInfo kNodeType;
extern const TTypeInfo kTagsType;
const TPropInfo kNodeMembers[] = {
    {"Name", &types::kString, true, [](const TRemotable& r) { return TValue(Node(r).Name); }, {}},
    {"Count", &types::kInteger, true, [](const TRemotable& r) { return TValue(Node(r).Count); }, {}},
    {"When", &types::kDateTime, true, [](const TRemotable& r) { return TValue(Node(r).When); }, {}},
    {"Child", &kNodeType, true, [](const TRemotable& r) { return TValue(Node(r).Child); }, {}},
    {"Tags", &kTagsType, true, [](const TRemotable& r) { return TValue(Node(r).Tags); }, {}},
};
const TClassInfo kNodeClass{.name = "TNode", .unitName = kUnit, .parent = &kTRemotableClass,
                            .properties = kNodeMembers, .typeInfo = &kNodeType};
// Stands below kNodeClass on purpose: objects that need initialising at run time are set up in the
// order of their definitions, and this one is built from the class info.
const TTypeInfo kNodeType = ClassType(kNodeClass);
const TTypeInfo kTagsType = DynArrayType("TTags", kUnit, &types::kString);
const TTypeInfo kNodesType = DynArrayType("TNodes", kUnit, &kNodeType);

// Just the added member is listed; the inherited ones are reached through the parent link to
// kNodeClass.
const TPropInfo kDerivedMembers[] = {
    {"Extra", &types::kString, true,
     [](const TRemotable& r) { return TValue(static_cast<const TDerivedNode&>(r).Extra); }, {}},
};
extern const TTypeInfo kDerivedType;
const TClassInfo kDerivedClass{.name = "TDerivedNode", .unitName = kUnit, .parent = &kNodeClass,
                               .properties = kDerivedMembers, .typeInfo = &kDerivedType};
const TTypeInfo kDerivedType = ClassType(kDerivedClass);

const TPropInfo kBytesMembers[] = {
    {"Data", &types::kByteDynArray, true,
     [](const TRemotable& r) { return TValue(static_cast<const TBytesHolder&>(r).Data); }, {}},
};
extern const TTypeInfo kBytesType;
const TClassInfo kBytesClass{.name = "TBytesHolder", .unitName = kUnit, .parent = &kTRemotableClass,
                             .properties = kBytesMembers, .typeInfo = &kBytesType};
const TTypeInfo kBytesType = ClassType(kBytesClass);
const TTypeInfo kBytesArrayType = DynArrayType("TBytesHolders", kUnit, &kBytesType);

// The false here, where the other member lists have true, makes Key an attribute, and that is what
// the markup writer refuses.
const TPropInfo kKeyedMembers[] = {
    {"Key", &types::kString, false,
     [](const TRemotable& r) { return TValue(static_cast<const TKeyed&>(r).Key); }, {}},
};
extern const TTypeInfo kKeyedType;
const TClassInfo kKeyedClass{.name = "TKeyed", .unitName = kUnit, .parent = &kTRemotableClass,
                             .properties = kKeyedMembers, .typeInfo = &kKeyedType};
const TTypeInfo kKeyedType = ClassType(kKeyedClass);
const TTypeInfo kKeyedArrayType = DynArrayType("TKeyeds", kUnit, &kKeyedType);

const TClassInfo& TNode::ClassInfo() const noexcept { return kNodeClass; }
const TClassInfo& TDerivedNode::ClassInfo() const noexcept { return kDerivedClass; }
const TClassInfo& TBytesHolder::ClassInfo() const noexcept { return kBytesClass; }
const TClassInfo& TKeyed::ClassInfo() const noexcept { return kKeyedClass; }

// The static initialiser runs the registration once, whichever test comes first. All eight types,
// arrays included, get a name under one namespace, so a refusal in these tests comes from the
// shape of a value and not from an unregistered type.
void RegisterTypes() {
  static const bool done = [] {
    Transfer();  // the service's own entries first
    for (const TTypeInfo* t : {&kNodeType, &kTagsType, &kNodesType, &kDerivedType, &kBytesType,
                               &kBytesArrayType, &kKeyedType, &kKeyedArrayType})
      RemTypeRegistry().RegisterXSInfo(t, kTypesUri);
    return true;
  }();
  (void)done;
}

std::shared_ptr<TRemotable> MakeNode(std::string name, int32_t count,
                                     std::shared_ptr<TRemotable> child = nullptr,
                                     TValueList tags = {}) {
  auto n = std::make_shared<TNode>();
  n->Name = std::move(name);
  n->Count = count;
  // A fixed time, the fraction .25 being six hours, so two nodes differ only in what the caller
  // passes.
  n->When = 45000.25;
  n->Child = std::move(child);
  n->Tags = std::move(tags);
  return n;
}

// A null pointer among the objects stays in the list as a nil entry.
TValue List(std::vector<std::shared_ptr<TRemotable>> objects) {
  TValueList list;
  for (auto& o : objects) list.emplace_back(std::move(o));
  return TValue(std::move(list));
}

struct Value {
  std::string name;
  const TTypeInfo* type;
  TValue value;
};

// The response frame BuildResponse makes, with `values` under the response element.
struct Frame {
  // The two pointers below refer to elements inside this document, so they hold only as long as
  // the frame lives.
  XmlDocument document{XmlDocumentOptions::Soap()};
  XmlElement* response;
  XmlElement* root;
  Frame(TSOAPConvertOptions options, bool refsInBody, const std::string& responseName) {
    XmlElement& envelope = CreateSoapEnvelope(document, options);
    XmlElement& body = AddSoapBody(envelope);
    body.SetAttributeNS("encodingStyle", kSoapEnvelopeNamespace, kSoapEncodingNamespace);
    response = &body.AddElementNS(responseName, kGetNamespace);
    // Objects sent by reference are placed under root: beside the response element when refsInBody
    // is set, inside it otherwise.
    root = refsInBody ? &body : response;
  }
};

std::string AsElements(const std::vector<Value>& values, TSOAPConvertOptions options,
                       bool refsInBody, const std::string& responseName = "TestResponse") {
  Frame frame(options, refsInBody, responseName);
  // One writer serves the whole list, so it can recognise an object that comes back in a later
  // value; a writer per value would lose that.
  TSoapValueWriter writer(options);
  for (const Value& v : values) writer.WriteValue(*frame.root, *frame.response, v.name, v.type, v.value);
  return SerializeXml(frame.document);
}

// Empty when the markup writer refuses.
std::optional<std::string> AsMarkup(const std::vector<Value>& values, TSOAPConvertOptions options,
                                    bool refsInBody) {
  Frame frame(options, refsInBody, "TestResponse");
  // Just the refusal is turned into an empty result; another exception leaves this function and
  // fails the test.
  try {
    // The markup writer works beside the document: it keeps the values as texts of its own, Finish
    // completes them, and Join puts them together with the segments of the serialised frame.
    // Finish therefore comes before Join.
    TSoapMarkupWriter writer(options, *frame.root);
    for (const Value& v : values) writer.WriteValue(*frame.response, v.name, v.type, v.value);
    writer.Finish();
    return writer.Join(SerializeXmlSegments(frame.document));
  } catch (const TMarkupNotPossible&) {
    return std::nullopt;
  }
}

}  // namespace

TEST(ResponseMarkup, SameBytesAsElements) {
  RegisterTypes();
  // Date members are written as text, so the zone is fixed to keep the result from depending on
  // the machine.
  ZoneScope zone("UTC0");
  const auto files = [] {
    TValueList list;
    // The names cover markup characters, an empty string, a two-byte UTF-8 character, a control
    // byte and a byte that is not valid UTF-8.
    for (const char* name : {"plain.txt", "a&b<c>\"d\".txt", "", "caf\xC3\xA9\x01\xFF.txt"}) {
      auto f = std::make_shared<TRemoteFile>();
      f->Name = name;
      f->Size = 7;
      f->Modified = 45000.5;
      list.emplace_back(std::shared_ptr<TRemotable>(f));
    }
    return TValue(std::move(list));
  }();
  const auto shared = MakeNode("shared", 1);
  const auto tags = TValueList{std::string("x"), std::string(""), std::string("<&>")};
  // The same object stands twice with a nil entry between, so both writers must treat the repeat
  // alike, as a reference or as a copy, depending on the options.
  const auto nested = List({MakeNode("outer", 2, MakeNode("inner", 3, nullptr, tags)), shared,
                            nullptr, shared, MakeNode("", 0)});
  auto derived = std::make_shared<TDerivedNode>();
  derived->Name = "derived";
  derived->Extra = "more";
  derived->Child = shared;
  // 71680 characters, more than 64 KiB, so the text does not fit in one buffer of that size.
  const std::string longName(70 * 1024, 'n');
  // Each child is written while its parent's element is still open: many texts.
  std::vector<std::shared_ptr<TRemotable>> parents;
  for (int i = 0; i < 5; ++i)
    parents.push_back(MakeNode("parent", i, MakeNode("child", i, MakeNode("grandchild", i))));
  const TValue chains = List(parents);

  const TSOAPConvertOptions multiRef = kModuleOptions;
  // Clearing this one bit makes objects be written where they occur instead of by reference.
  const TSOAPConvertOptions inPlace = kModuleOptions & ~soSendMultiRefObj;
  struct Case {
    const char* what;
    std::vector<Value> values;
  };
  // Ten shapes by four option sets by two places for the references give 80 comparisons.
  const Case cases[] = {
      {"listing", {{"return", TDinRemoteFileArrayType(), files}}},
      {"empty listing", {{"return", TDinRemoteFileArrayType(), TValue(TValueList{})}}},
      {"nested, shared and nil objects", {{"return", &kNodesType, nested}}},
      {"derived class in a base-class array",
       {{"return", &kNodesType, List({std::shared_ptr<TRemotable>(derived)})}}},
      {"objects each with descendants", {{"return", &kNodesType, chains}}},
      {"an object as the result", {{"return", &kNodeType, TValue(MakeNode("one", 1, shared))}}},
      {"nil object as the result", {{"return", &kNodeType, TValue(std::shared_ptr<TRemotable>())}}},
      {"strings", {{"return", &kTagsType, TValue(tags)}}},
      {"a long text", {{"return", &kTagsType, TValue(TValueList{longName})}}},
      {"result and a parameter sharing objects",
       {{"return", &kNodesType, List({shared, MakeNode("a", 1)})},
        {"Param", &kNodesType, List({MakeNode("b", 2, shared), shared})}}},
  };
  for (const Case& c : cases)
    for (const TSOAPConvertOptions options : {multiRef, inPlace, multiRef | soSendUntyped,
                                              inPlace | soSendUntyped})
      for (const bool refsInBody : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + " options " + std::to_string(options) +
                     (refsInBody ? " refs in body" : ""));
        const std::optional<std::string> markup = AsMarkup(c.values, options, refsInBody);
        // ASSERT rather than EXPECT, because the next line reads the optional, which must not be
        // empty then.
        ASSERT_TRUE(markup.has_value());
        EXPECT_EQ(*markup, AsElements(c.values, options, refsInBody));
      }
}

// Values the markup writer leaves to the element writer: bytes, attributes, an object
// inside itself (an error the element writer reports), an unregistered class.
TEST(ResponseMarkup, RefusesWhatOnlyElementsWrite) {
  RegisterTypes();
  auto bytes = std::make_shared<TBytesHolder>();
  bytes->Data = {1, 2, 3};
  auto keyed = std::make_shared<TKeyed>();
  keyed->Key = "k";
  auto loop = std::make_shared<TNode>();
  // The node is its own child. Sent by reference it could be written once and pointed to, so the
  // case uses inPlace, where following the children has no end.
  loop->Child = loop;
  const TSOAPConvertOptions inPlace = kModuleOptions & ~soSendMultiRefObj;
  struct Case {
    const char* what;
    Value value;
    TSOAPConvertOptions options;
  };
  const Case cases[] = {
      {"bytes", {"return", &kBytesArrayType, List({bytes})}, kModuleOptions},
      {"attribute", {"return", &kKeyedArrayType, List({keyed})}, kModuleOptions},
      {"object inside itself", {"return", &kNodeType, TValue(std::shared_ptr<TRemotable>(loop))}, inPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(AsMarkup({c.value}, c.options, false).has_value());
  }
  loop->Child.reset();  // no cycle left behind
}

// A result the markup writer refuses is answered by the element writer, values intact.
TEST(ResponseMarkup, BuildResponseFallsBackToElements) {
  RegisterTypes();
  auto bytes = std::make_shared<TBytesHolder>();
  // Three bytes make four base64 characters without padding: abc gives YWJj.
  bytes->Data = {'a', 'b', 'c'};
  TResponseBody body;
  // List gets a copy of the pointer, so bytes still owns the object and the same value can be
  // built again for the comparison below.
  RespondGet(&kBytesArrayType, List({bytes}), body);
  const std::string text = body.Text();
  EXPECT_NE(text.find(R"(<Data xsi:type="xsd:base64Binary">YWJj</Data>)"), std::string::npos)
      << text;
  // GetResponse replaces the default response name, to match the reply that RespondGet builds.
  EXPECT_EQ(text, AsElements({{"return", &kBytesArrayType, List({bytes})}}, kModuleOptions, false,
                             "GetResponse"));
}
