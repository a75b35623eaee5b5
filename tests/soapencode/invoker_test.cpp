// The invoker's call sequence on a test interface registered beside the service's own:
// a new object per call, faults caught at both levels, a fault that cannot be written,
// and what escapes to the dispatcher.
#include <gtest/gtest.h>

#include <memory>

#include "encode_fixture.h"
#include "service/Remotable.h"
#include "soap/SoapInvoker.h"

using namespace norvo;
using namespace norvo::encodetest;

namespace {

// An exception class whose member has a type without XML name: its fault cannot be
// written.
const TTypeInfo kOddType{TTypeKind::tkInteger, "TOdd", "Test"};
// Its one added member, Code, has the type kOddType, which RegisterTestInterface leaves
// unregistered, so writing the fault's detail fails.
class EOddFault : public ERemotableException {
public:
  EOddFault() : ERemotableException("odd", "Client") {}
  const TClassInfo& RemotableClassInfo() const noexcept override {
    static constexpr TPropInfo kMembers[] = {{"Code", &kOddType, true, {}, {}}};
    static TClassInfo info = [] {
      TClassInfo c;
      c.name = "EOddFault";
      c.unitName = "Test";
      c.properties = kMembers;
      return c;
    }();
    // The type info must hold the address of the finished static object, so it is filled in here,
    // after the lambda has returned; inside the lambda only the local c is at hand. The comma
    // expression yields true, so a static initialiser can run the assignment once.
    static const bool typed = (info.typeInfo = MakeClassType(&info), true);
    (void)typed;
    return info;
  }
};

// gLiving counts the objects alive now, gMade those constructed since it was last set to 0.
// Together they show that a call makes its own object and that it is gone afterwards, also when
// the call failed.
int gLiving = 0;
int gMade = 0;
class TTestImpl : public TInvokableClass {
public:
  TTestImpl() { ++gLiving, ++gMade; }
  ~TTestImpl() override { --gLiving; }
};

const TTypeInfo kSetType{TTypeKind::tkSet, "TFlags", "Test"};

constexpr TIntfParamEntry kEchoParams[] = {{"Text", types::String()}};
const TIntfMetaData& TestInterface() {
  static const TIntfMetaData info = [] {
    // Static storage keeps the table valid after the lambda returns, whatever m.methods holds of
    // it. Flags declares a set as its result, so its failure comes at encoding, after the method
    // has run.
    static const TIntfMethEntry kMethods[] = {
        {"Echo", 0, kEchoParams, types::String(),
         [](IInvokable&, TValueList& args) { return TValue(args[0].As<std::string>() + "!"); }},
        {"Odd", 1, {}, nullptr, [](IInvokable&, TValueList&) -> TValue { throw EOddFault(); }},
        {"Flags", 2, {}, &kSetType, [](IInvokable&, TValueList&) { return TValue(int32_t{1}); }},
        {"Strange", 3, {}, nullptr, [](IInvokable&, TValueList&) -> TValue { throw 42; }},
    };
    TIntfMetaData m;
    m.name = "ITestInvoke";
    m.unitName = "Test";
    m.guid = "{00000000-0000-0000-0000-00000000C0DE}";
    m.methods = kMethods;
    return m;
  }();
  return info;
}

void RegisterTestInterface() {
  // The static initialiser registers once for the process, however often Call runs. The class
  // names the interface by the same guid, which joins the two entries.
  static bool done = [] {
    Transfer();  // the service's own entries first
    InvRegistry().RegisterInterface(TestInterface(), "urn:test-invoke");
    static const std::string_view kImplemented[] = {TestInterface().guid};
    TInvokableClassEntry cls;
    cls.className = "TTestImpl";
    cls.interfaces = kImplemented;
    cls.construct = [] { return std::shared_ptr<TInvokableClass>(std::make_shared<TTestImpl>()); };
    InvRegistry().RegisterInvokableClass(cls);
    return true;
  }();
  (void)done;
}

constexpr TPropertySetting kInvokerProperties[] = {
    {"Converter.Options", "[soSendMultiRefObj, soTryAllSchema]"}};

// The operation name goes into both tags of the request unchanged, so an unknown name still gives
// a well-formed envelope. The binding is passed by reference: callers set it and read back what
// the invoker left there. Whatever DispatchSOAP throws passes straight through.
std::string Call(const std::string& operation, TWebServiceBindingType& binding) {
  RegisterTestInterface();
  THTTPSoapInvoker invoker({"THTTPSoapInvoker", "HTTPSoapInvoker1", kInvokerProperties});
  std::string request =
      R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">)"
      "<SOAP-ENV:Body><t:" + operation + " xmlns:t=\"urn:test-invoke\"><Text>hi</Text></t:" +
      operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  TResponseBody body;
  invoker.DispatchSOAP("/soap/ITestInvoke", "", std::move(request), body, binding);
  return body.Text();
}

std::string Faultstring(const std::string& xml) {
  const std::string canon = CanonOf(xml);
  const std::size_t at = canon.find("<faultstring {}>'");
  if (at == std::string::npos) return "(no fault) " + xml;
  // 17 is the length of the searched text, up to and including the opening quote. The end is the
  // first quote followed by the closing mark, so quotes within a message do not cut it short: the
  // fault for Nothing ends in 'ITestInvoke' and keeps both of its quotes.
  const std::size_t from = at + 17;
  return canon.substr(from, canon.find("'</>", from) - from);
}

}  // namespace

TEST(Invoker, ConverterOptionsComeFromTheDescription) {
  THTTPSoapInvoker stored({"THTTPSoapInvoker", "I", kInvokerProperties});
  EXPECT_EQ(stored.ConverterOptions(), soSendMultiRefObj | soTryAllSchema);
  THTTPSoapInvoker defaults({"THTTPSoapInvoker", "I", {}});
  EXPECT_EQ(defaults.ConverterOptions(), kDefaultConvertOptions);
}

TEST(Invoker, EveryCallHasItsOwnObject) {
  gMade = 0;
  for (int i = 0; i < 2; ++i) {
    TWebServiceBindingType binding = TWebServiceBindingType::btMime;
    // The table spells the method Echo; the lower-case request shows that the lookup ignores case.
    const std::string reply = Call("echo", binding);
    EXPECT_NE(CanonOf(reply).find("<return {} xsi:type=\"xsd:string\">'hi!'</>"), std::string::npos)
        << reply;
    EXPECT_EQ(binding, TWebServiceBindingType::btSoap) << "known once the operation is";
    EXPECT_EQ(gLiving, 0) << "released when the call ends";
  }
  EXPECT_EQ(gMade, 2);
}

TEST(Invoker, FailuresBecomeFaults) {
  struct Case {
    std::string operation;
    std::string faultstring;
    TWebServiceBindingType binding;  // after the call, starting from btMime
  };
  const Case cases[] = {
      // Decoding fails before the operation is known: the multipart form stays.
      {"Nothing", "No method named 'Nothing' is supported by interface 'ITestInvoke'",
       TWebServiceBindingType::btMime},
      // The result cannot be encoded.
      {"Flags", "Datatype of TypeKind: tkSet not supported as argument for remote invocation",
       TWebServiceBindingType::btSoap},
      // The operation's fault cannot be written: the writer's own failure is written instead.
      {"Odd", "Remotable Type TOdd not registered", TWebServiceBindingType::btSoap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    TWebServiceBindingType binding = TWebServiceBindingType::btMime;
    const std::string reply = Call(c.operation, binding);
    EXPECT_EQ(Faultstring(reply), c.faultstring);
    EXPECT_EQ(CanonOf(reply).find("<return"), std::string::npos) << "no half-written response";
    EXPECT_EQ(binding, c.binding);
    EXPECT_EQ(gLiving, 0);
  }
}

TEST(Invoker, WhatEscapes) {
  TWebServiceBindingType binding = TWebServiceBindingType::btSoap;
  // Something other than an exception object is not turned into a fault.
  EXPECT_THROW(Call("Strange", binding), int);
  // The thrown int unwinds through the invoker, and the call's object must still be released.
  EXPECT_EQ(gLiving, 0);
  // Binding failures are the dispatcher's to answer.
  THTTPSoapInvoker invoker({"THTTPSoapInvoker", "I", kInvokerProperties});
  TResponseBody body;
  // INothing is not a registered interface. The body must stay empty, so that the caller can still
  // fill it with a reply of its own.
  EXPECT_THROW(invoker.DispatchSOAP("/soap/INothing", "", "<x/>", body, binding), ESOAPBindingError);
  EXPECT_TRUE(body.Empty());
}
