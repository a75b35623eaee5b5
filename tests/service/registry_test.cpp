// The registry's naming and linking rules, on fresh registries and on the start-up one.
#include <gtest/gtest.h>

#include "service/InquireV1.h"
#include "service/InvokeRegistry.h"
#include "service/NorvoTransferImpl.h"
#include "service/NorvoTransferIntf.h"
#include "service/TypeRegistry.h"
#include "service/WSDLPublishIntf.h"
#include "service/XmlNames.h"

using namespace norvo;

namespace {

// Checks the two registries behind the service: one links interfaces to the classes that implement
// them and answers with SOAP actions, the other maps types to XML names and back. Rules that need
// a controlled starting point run on registries local to the test. The rest look at the
// process-wide registries, which RegisterStartUp fills on first use and which the tests share, so
// a new registration there would upset the exact counts and orders expected here. TransferClass
// supplies the class entry used for linking and for creating instances.
TInvokableClassEntry TransferClass(bool withFactory = false) {
  TInvokableClassEntry cls;
  cls.className = "TNorvoTransfer";
  // The array is static so that it outlives this function, since the returned entry may still
  // refer to it.
  static constexpr std::string_view kImplemented[] = {kINorvoTransferGuid};
  cls.interfaces = kImplemented;
  cls.construct = [] { return std::shared_ptr<TInvokableClass>(std::make_shared<TNorvoTransfer>()); };
  if (withFactory)
    cls.factory = [] {
      auto obj = std::make_shared<TNorvoTransfer>();
      obj->outHeaders.resize(1);  // marks an object that came from the factory
      return std::shared_ptr<TInvokableClass>(obj);
    };
  return cls;
}

// The start-up registrations, in the program's order.
void RegisterStartUp() {
  // The initialiser of a local static runs once per process, so a test can call this first whether
  // it runs alone or after others, without registering anything twice.
  static bool done = [] {
    RegisterInquireSoap();
    RegisterWSDLPublishIntf();
    RegisterNorvoTransferIntf();
    RegisterNorvoTransferImpl();
    return true;
  }();
  (void)done;
}

}  // namespace

// The class names its interface only by GUID, so whichever side arrives second has to find the
// other among the entries already held. Start-up code may therefore register them in either order.
TEST(InterfaceRegistry, ClassLinksWhicheverIsRegisteredFirst) {
  TInvokableClassRegistry interfaceFirst, classFirst;
  interfaceFirst.RegisterInterface(INorvoTransfer::MetaData());
  interfaceFirst.RegisterInvokableClass(TransferClass());
  classFirst.RegisterInvokableClass(TransferClass());
  classFirst.RegisterInterface(INorvoTransfer::MetaData());
  for (TInvokableClassRegistry* r : {&interfaceFirst, &classFirst}) {
    const TIntfEntry* e = r->FindInterface(INorvoTransfer::MetaData());
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->implClass, nullptr);
    EXPECT_EQ(e->implClass->className, "TNorvoTransfer");
  }
}

TEST(InterfaceRegistry, SecondRegistrationOfAnInterfaceIsIgnored) {
  TInvokableClassRegistry r;
  r.RegisterInterface(INorvoTransfer::MetaData());
  r.RegisterInterface(INorvoTransfer::MetaData(), "urn:other");
  ASSERT_EQ(r.Interfaces().size(), 1u);
  // The first registration gave no namespace, so one was derived from the unit and interface
  // names. The later "urn:other" neither replaces it nor adds an entry.
  EXPECT_EQ(r.Interfaces()[0].nameSpace, "urn:NorvoTransferIntf-INorvoTransfer");
}

TEST(InterfaceRegistry, SoapActionRules) {
  TInvokableClassRegistry r;
  const TIntfMetaData& intf = INorvoTransfer::MetaData();
  r.RegisterInterface(intf);
  for (const char* op : {"AvailableFiles", "Download", "Upload"})
    EXPECT_EQ(r.GetActionURIOfInfo(intf, op),
              std::string("urn:NorvoTransferIntf-INorvoTransfer#") + op);
  // A registered default, even an empty one, wins; its placeholder takes the operation name.
  r.RegisterDefaultSOAPAction(intf, "");
  // An empty default differs from having none: here the action is truly empty, while without a
  // default it is built from the namespace, # and the operation.
  EXPECT_EQ(r.GetActionURIOfInfo(intf, "Upload"), "");
  r.RegisterDefaultSOAPAction(intf, "urn:x/%operationName%/%operationName%");
  // Only the first placeholder is replaced; the second stays in the action as literal text.
  EXPECT_EQ(r.GetActionURIOfInfo(intf, "Upload"), "urn:x/Upload/%operationName%");
}

TEST(InterfaceRegistry, FactoryIsPreferredToConstructor) {
  auto plain = TInvokableClassRegistry::CreateInstance(TransferClass(false));
  auto made = TInvokableClassRegistry::CreateInstance(TransferClass(true));
  EXPECT_TRUE(plain->outHeaders.empty());
  EXPECT_EQ(made->outHeaders.size(), 1u);
  // plain is still held during the comparison, so its address cannot have been reused. Different
  // pointers therefore prove that there are two objects.
  EXPECT_NE(TInvokableClassRegistry::CreateInstance(TransferClass()), plain);  // never reused
}

TEST(StartUpRegistry, InterfacesInRegistrationOrder) {
  RegisterStartUp();
  const auto& intfs = InvRegistry().Interfaces();
  // The count is exact and fatal on a mismatch, because the lines below index the entries by
  // position.
  ASSERT_EQ(intfs.size(), 3u);
  EXPECT_EQ(intfs[0].name, "InquireSoap");
  EXPECT_EQ(intfs[0].unitName, "inquire_v1");
  EXPECT_EQ(intfs[0].nameSpace, "urn:uddi-org:api");
  // The action is present but empty, so an empty action is what gets sent, and no name is derived
  // from the namespace.
  ASSERT_TRUE(intfs[0].soapAction.has_value());
  EXPECT_EQ(*intfs[0].soapAction, "");
  EXPECT_EQ(intfs[0].implClass, nullptr);

  EXPECT_EQ(intfs[1].name, "IWSDLPublish");
  EXPECT_EQ(intfs[1].nameSpace, kToolkitTypesNamespace);
  EXPECT_EQ(*intfs[1].soapAction, std::string(kToolkitTypesNamespace) + "-IWSDLPublish");
  EXPECT_EQ(intfs[1].documentation, "Lists all the PortTypes published by this Service");

  const TIntfEntry& t = intfs[2];
  EXPECT_EQ(t.name, "INorvoTransfer");
  EXPECT_EQ(t.unitName, "NorvoTransferIntf");
  EXPECT_EQ(t.guid, "{B08FCAE3-26EE-457E-BB01-5A9C6FA27E93}");
  EXPECT_EQ(t.nameSpace, "urn:NorvoTransferIntf-INorvoTransfer");
  // No default action is stored for this interface, which is why the lookup at the end of the test
  // yields the namespace followed by # and the method name.
  EXPECT_FALSE(t.soapAction.has_value());
  EXPECT_TRUE(t.extName.empty() && t.wsdlEncoding.empty() && t.documentation.empty());
  EXPECT_EQ(t.invokeOptions, 0u);
  ASSERT_NE(t.implClass, nullptr);
  EXPECT_EQ(t.implClass->className, "TNorvoTransfer");
  EXPECT_EQ(InvRegistry().GetActionURIOfInfo(*t.info, "Download"),
            "urn:NorvoTransferIntf-INorvoTransfer#Download");
}

TEST(StartUpRegistry, ContractNamesAreExactlyAsDeclared) {
  const TIntfMetaData& m = INorvoTransfer::MetaData();
  ASSERT_EQ(m.methods.size(), 3u);
  struct Op { const char* name; std::vector<std::string> params; const char* result; };
  // A null result marks a procedure: Upload returns nothing, so its metadata must have no result
  // type at all. The parameter names are compared exactly, case included.
  const Op ops[] = {{"AvailableFiles", {"Folder"}, "TDinRemoteFileArray"},
                    {"Download", {"Arq"}, "TByteDynArray"},
                    {"Upload", {"Arq", "Data"}, nullptr}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.methods[i].name, ops[i].name);
    EXPECT_EQ(m.methods[i].pos, int(i));
    ASSERT_EQ(m.methods[i].params.size(), ops[i].params.size());
    for (size_t p = 0; p < ops[i].params.size(); ++p) {
      EXPECT_EQ(m.methods[i].params[p].name, ops[i].params[p]);
      EXPECT_EQ(m.methods[i].params[p].flags, unsigned(pfNone));
    }
    if (ops[i].result)
      EXPECT_EQ(m.methods[i].resultType->name, ops[i].result);
    else
      EXPECT_EQ(m.methods[i].resultType, nullptr);
  }
  // The properties are checked by position as well as by name, so reordering them in the class
  // fails here.
  const auto& props = TRemoteFile::StaticClassInfo().properties;
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[0].name, "Name");
  EXPECT_EQ(props[1].name, "Size");
  EXPECT_EQ(props[2].name, "Modified");
}

// Several types may share one XML name, as String and WideString do. A type registered under
// several names is written with the first of them, so a byte array goes out as base64Binary
// although bin.base64 is also understood when reading.
TEST(TypeRegistry, WritingNames) {
  RegisterStartUp();
  TRemotableTypeRegistry& r = RemTypeRegistry();
  struct Case { const TTypeInfo* type; const char* uri; const char* name; };
  const Case cases[] = {
      {types::String(), kXsdNamespace, "string"},
      {types::WideString(), kXsdNamespace, "string"},
      {types::Integer(), kXsdNamespace, "int"},
      {types::DateTime(), kXsdNamespace, "dateTime"},
      {types::ByteDynArray(), kXsdNamespace, "base64Binary"},
      {TRemoteFile::StaticClassInfo().typeInfo, "urn:NorvoTransferIntf", "TRemoteFile"},
      {TDinRemoteFileArrayType(), "urn:NorvoTransferIntf", "TDinRemoteFileArray"},
      {types::WideStringDynArray(), kToolkitTypesNamespace, "TWideStringDynArray"},
  };
  for (const Case& c : cases) {
    TXmlTypeName n = r.TypeInfoToXSD(c.type);
    EXPECT_EQ(n.uri, c.uri) << c.type->name;
    EXPECT_EQ(n.name, c.name) << c.type->name;
  }
}

// Reading is the many-to-one direction, and the namespace and name must match as a pair.
// bin.base64 is known in the schema namespace but not in the SOAP encoding one, and an unknown
// pair gives null without registering anything.
TEST(TypeRegistry, ReadingNames) {
  RegisterStartUp();
  TRemotableTypeRegistry& r = RemTypeRegistry();
  struct Case { const char* uri; const char* name; const TTypeInfo* expected; };
  const Case cases[] = {
      {kXsdNamespace, "string", types::String()},
      {kXsdNamespace, "token", types::String()},
      {kXsdNamespace, "anyURI", types::String()},
      {kXsdNamespace, "int", types::Integer()},
      {kXsdNamespace, "base64Binary", types::ByteDynArray()},
      {kXsdNamespace, "bin.base64", types::ByteDynArray()},
      {kSoapEncodingNamespace, "base64", types::ByteDynArray()},
      {kToolkitTypesNamespace, "TByteDynArray", types::ByteDynArray()},
      {"urn:NorvoTransferIntf", "TRemoteFile", TRemoteFile::StaticClassInfo().typeInfo},
      {"urn:NorvoTransferIntf", "TDinRemoteFileArray", TDinRemoteFileArrayType()},
      {kXsdNamespace, "String", nullptr},  // case-sensitive
      {kSoapEncodingNamespace, "bin.base64", nullptr},
      {"urn:nowhere", "string", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.XSDToTypeInfo(c.uri, c.name), c.expected) << c.uri << " " << c.name;
  // The schema's own date-time class is registered first and wins over TDateTime.
  const TTypeInfo* dt = r.XSDToTypeInfo(kXsdNamespace, "dateTime");
  ASSERT_NE(dt, nullptr);
  // The mapping is not symmetrical: TDateTime is written as dateTime, but reading dateTime leads
  // to this class.
  EXPECT_EQ(dt->kind, TTypeKind::tkClass);
  EXPECT_EQ(dt->name, "TXSDateTime");
}

TEST(TypeRegistry, RegistrationOrderAndDuplicates) {
  RegisterStartUp();
  // This is a reference to the live table, so the size read at the end of the test includes
  // whatever the repeated registrations might have added.
  const auto& entries = RemTypeRegistry().Entries();
  // Both type and name have to match, because a type has one entry for each of its names: String
  // alone appears under string and token, at different positions.
  auto indexOf = [&](const TTypeInfo* t, const std::string& name) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].type == t && entries[i].name == name) return int(i);
    return -1;
  };
  EXPECT_LT(indexOf(types::Integer(), "int"), indexOf(types::String(), "string"));
  EXPECT_LT(indexOf(types::String(), "token"), indexOf(types::ByteDynArray(), "base64Binary"));
  EXPECT_LT(indexOf(types::ByteDynArray(), "TByteDynArray"), indexOf(types::DateTime(), "dateTime"));
  EXPECT_LT(indexOf(types::DateTime(), "dateTime"),
            indexOf(TRemoteFile::StaticClassInfo().typeInfo, "TRemoteFile"));
  EXPECT_LT(indexOf(TRemoteFile::StaticClassInfo().typeInfo, "TRemoteFile"),
            indexOf(TDinRemoteFileArrayType(), "TDinRemoteFileArray"));

  // Registering a type again under a name it has changes nothing.
  size_t before = entries.size();
  RemTypeRegistry().RegisterXSInfo(types::String(), kXsdNamespace, "token");
  RemTypeRegistry().RegisterXSClass(TRemoteFile::StaticClassInfo());
  EXPECT_EQ(entries.size(), before);
}

// Asking for the name of an unknown type is not a pure lookup. It registers the type under urn:
// plus its unit name, here urn:Things, so that the same type can be found again when reading.
TEST(TypeRegistry, UnknownTypeGetsDefaultNamesOnTheSpot) {
  TRemotableTypeRegistry r;
  const TTypeInfo* arr = MakeDynArrayType("TThings", "Things", types::Integer());
  EXPECT_FALSE(r.IsRegistered(arr));
  TXmlTypeName n = r.TypeInfoToXSD(arr);
  EXPECT_EQ(n.uri, "urn:Things");
  EXPECT_EQ(n.name, "TThings");
  EXPECT_TRUE(r.IsRegistered(arr));
  EXPECT_EQ(r.XSDToTypeInfo("urn:Things", "TThings"), arr);
}

TEST(TypeRegistry, StartUpTablesHoldEveryTypeOnceUnderEachName) {
  RegisterStartUp();
  // Each pair of entries is compared once, on type and name without the namespace. Several names
  // for a type, or several types for a name, are therefore allowed; only a repeated combination is
  // reported.
  const auto entries = RemTypeRegistry().Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t j = i + 1; j < entries.size(); ++j)
      EXPECT_FALSE(entries[i].type == entries[j].type && entries[i].name == entries[j].name)
          << entries[i].type->name << " " << entries[i].name;
}

TEST(TypeRegistry, TableSkipsWhatRunTimeRegistrationsHold) {
  // The type needs static storage because the constexpr table below stores its address, which has
  // to be a constant expression.
  static constexpr TTypeInfo kThing = DynArrayType("TThing", "Things", &types::kInteger);
  static constexpr TRemRegEntry kTable[] = {{.type = &kThing, .uri = "urn:x", .name = "a"},
                                            {.type = &kThing, .uri = "urn:x", .name = "b"},
                                            {.type = &kThing, .uri = "urn:x", .name = "c"}};
  TRemotableTypeRegistry r;
  // A fresh registry already holds built-in entries, so the final count is taken relative to them.
  const size_t builtIns = r.Entries().size();
  // Registering "b" first makes the table skip its own "b" and append "a" and "c", which gives the
  // order b, a, c. It also makes "b" the name used for writing, as the earliest entry for the
  // type.
  r.RegisterXSInfo(&kThing, "urn:x", "b");
  r.RegisterTable(kTable);
  r.RegisterTable(kTable);  // a second time: nothing
  std::vector<std::string> names;
  for (const TRemRegEntry& e : r.Entries())
    if (e.type == &kThing) names.emplace_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(r.Entries().size(), builtIns + 3);
  EXPECT_EQ(r.XSDToTypeInfo("urn:x", "c"), &kThing);
  EXPECT_EQ(r.TypeInfoToXSD(&kThing).name, "b");
}

// A registration made while a request is answered (a type met for the first time) lasts
// to the end of that request only: the next one finds the registry as start-up left it,
// more than 16 such entries included (past the blocks kept inside the registry).
TEST(TypeRegistry, RequestEntriesAreForgottenAfterStartUp) {
  static constexpr TTypeInfo kStartUpThing = DynArrayType("TStartUp", "Things", &types::kInteger);
  TRemotableTypeRegistry r;
  r.RegisterXSInfo(&kStartUpThing, "urn:x", "kept");
  // This sets the boundary: entries made before it are kept, and those made after it last until
  // ForgetRequestEntries.
  r.EndStartUp();
  const size_t startUp = r.Entries().size();
  // The list grows over both rounds, so the second check covers the types of the first round too
  // and would notice one coming back.
  std::vector<const TTypeInfo*> met;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      met.push_back(MakeDynArrayType("TMet" + std::to_string(i), "Met", types::Integer()));
      EXPECT_EQ(r.TypeInfoToXSD(met.back()).uri, "urn:Met");
      EXPECT_TRUE(r.IsRegistered(met.back()));  // within the request it stays registered
    }
    r.ForgetRequestEntries();
    EXPECT_EQ(r.Entries().size(), startUp);
    for (const TTypeInfo* t : met) EXPECT_FALSE(r.IsRegistered(t)) << t->name;
    // The reverse lookup has to forget as well; otherwise a name met in one request would still
    // lead to its type in the next.
    EXPECT_EQ(r.XSDToTypeInfo("urn:Met", "TMet0"), nullptr);
    EXPECT_EQ(r.TypeInfoToXSD(&kStartUpThing).name, "kept");
  }
}

// Until EndStartUp is called there is no boundary to go back to, so forgetting leaves all entries
// in place, even those made on the spot by a name lookup.
TEST(TypeRegistry, NothingIsForgottenBeforeStartUpEnds) {
  TRemotableTypeRegistry r;
  const TTypeInfo* t = MakeDynArrayType("TEarly", "Early", types::Integer());
  r.TypeInfoToXSD(t);
  r.ForgetRequestEntries();
  EXPECT_TRUE(r.IsRegistered(t));
}

// The calls that change this registry throw after start-up, whereas the type registry still
// accepts entries for the length of a request. Lookups go on working.
TEST(InterfaceRegistry, ReadOnlyOnceStartUpHasEnded) {
  TInvokableClassRegistry r;
  r.RegisterInterface(INorvoTransfer::MetaData());
  r.EndStartUp();
  EXPECT_THROW(r.RegisterInvokableClass(TransferClass()), std::logic_error);
  EXPECT_THROW(r.RegisterInterface(IWSDLPublish::MetaData()), std::logic_error);
  EXPECT_THROW(r.RegisterDefaultSOAPAction(INorvoTransfer::MetaData(), "x"), std::logic_error);
  EXPECT_THROW(r.RegisterInvokeOptions(INorvoTransfer::MetaData(), ioDocument), std::logic_error);
  ASSERT_EQ(r.Interfaces().size(), 1u);
  // The refused class would have been linked to this interface, so a null link shows that the
  // failed call changed nothing. In the same way, the derived action below shows that "x" was not
  // stored.
  EXPECT_EQ(r.Interfaces()[0].implClass, nullptr);
  EXPECT_EQ(r.GetActionURIOfInfo(INorvoTransfer::MetaData(), "Download"),
            "urn:NorvoTransferIntf-INorvoTransfer#Download");
}
