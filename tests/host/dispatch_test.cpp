// Web dispatch: the order of action items, dispatching components and the default item;
// modules built from stored descriptions; the routes of TWM1.
#include <gtest/gtest.h>

#include "host/CGIRequest.h"
#include "host/CGIResponse.h"
#include "host/UWM.h"
#include "host/WebExceptions.h"
#include "host/WebModule.h"

using namespace norvo;

namespace {

// Members are initialised in the order they are declared: the request takes the input, and the
// response takes the request and the output. Moving response above output would hand it an object
// that is not built yet.
struct Exchange {
  Exchange(std::string method, std::string path)
      : input(""),
        request({{"REQUEST_METHOD", method}, {"PATH_INFO", path}, {"SERVER_PROTOCOL", "HTTP/1.1"}},
                input),
        response(request, output) {}
  TStringInput input;
  TCGIRequest request;
  TStringOutput output;
  TCGIResponse response;
};

// The base class wants a description; this one is empty, so type and pattern come from the
// constructor below alone.
constexpr TComponentDescription kNoProperties{"TTest", "Test1", {}};

// A dispatching component that logs its calls and answers with a fixed result.
class TLoggingDispatch : public TDispatchingComponent {
public:
  // The pattern is written without a leading slash, unlike those of action items: "soap*" here
  // takes "/soap/a". The log is held by reference and must outlive the component.
  TLoggingDispatch(std::string tag, TMethodType type, std::string pattern, bool result,
                   std::vector<std::string>& log)
      : TDispatchingComponent(kNoProperties, type), tag_(std::move(tag)), result_(result), log_(log) {
    WebDispatch().pathInfo.SetPattern(std::move(pattern));
  }
  bool Enabled() const override { return enabled; }
  bool Dispatch(TWebRequest&, TWebResponse&) override {
    // Logged before the answer is given, so a component that declines still shows that it was
    // asked.
    log_.push_back(tag_);
    return result_;
  }
  bool enabled = true;

private:
  std::string tag_;
  bool result_;
  std::vector<std::string>& log_;
};

// Adds an item that logs its tag and reports the given result as handled. The returned reference
// lets a test go on to change the item, for instance to make it the default. The lambda copies the
// tag but refers to the log, which must outlive the dispatcher.
TWebActionItem& AddItem(TWebDispatcher& d, std::string tag, std::string pattern, bool result,
                        std::vector<std::string>& log) {
  TWebActionItem& item = d.Actions().Add();
  item.SetName(tag);
  item.SetPathInfo(std::move(pattern));
  item.SetOnAction([tag, result, &log](TWebActionItem&, TWebRequest&, TWebResponse&, bool& handled) {
    log.push_back(tag);
    handled = result;
  });
  return item;
}

}  // namespace

TEST(Dispatch, OrderItemsThenComponentsThenDefault) {
  struct Case {
    const char* what;
    const char* method;
    const char* path;
    std::vector<std::string> log;
    bool handled;
  };
  // Items: "root" is the default item on "/", "declines" matches /x* but says unhandled.
  // Components: "soap" POST /soap*, "any" mtAny /soap* (placed second).
  const Case cases[] = {
      {"default item matching in the first pass", "GET", "/", {"root"}, true},
      {"declining item, then components, then default", "GET", "/xyz", {"declines", "root"}, true},
      {"first component that takes it", "POST", "/soap/a", {"soap"}, true},
      {"method mismatch skips to next component", "GET", "/SOAP", {"any"}, true},
      {"nothing matches but the default", "HEAD", "/other", {"root"}, true},
      {"empty path", "GET", "", {"root"}, true},
  };
  // Take GET /xyz: "declines" matches and logs but reports unhandled, neither component matches
  // "soap*", and the default item finally runs, giving "declines", "root". For GET /SOAP the first
  // component wants POST, so "any" takes it, which also shows that the match ignores case.
  for (const Case& c : cases) {
    std::vector<std::string> log;
    TWebDispatcher d;
    AddItem(d, "root", "/", true, log).SetDefault(true);
    AddItem(d, "declines", "/x*", false, log);
    TLoggingDispatch soap("soap", mtPost, "soap*", true, log);
    TLoggingDispatch any("any", mtAny, "soap*", true, log);
    // The order of these two calls matters: both components match POST /soap/a, and only the one
    // added first may log.
    d.AddDispatchComponent(soap);
    d.AddDispatchComponent(any);
    Exchange x(c.method, c.path);
    EXPECT_EQ(d.HandleRequest(x.request, x.response), c.handled) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
  }
}

TEST(Dispatch, DisabledComponentAndDecliningComponentPassOn) {
  std::vector<std::string> log;
  TWebDispatcher d;
  TLoggingDispatch off("off", mtAny, "*", true, log);
  // Its pattern and method match and it would accept the request, so being disabled is the one
  // thing that keeps it out of the log.
  off.enabled = false;
  TLoggingDispatch declines("declines", mtAny, "*", false, log);
  TLoggingDispatch takes("takes", mtAny, "*", true, log);
  d.AddDispatchComponent(off);
  d.AddDispatchComponent(declines);
  d.AddDispatchComponent(takes);
  Exchange x("GET", "/p");
  EXPECT_TRUE(d.HandleRequest(x.request, x.response));
  EXPECT_EQ(log, (std::vector<std::string>{"declines", "takes"}));
}

TEST(Dispatch, DefaultItemRunsWithChecksOffInLastPass) {
  std::vector<std::string> log;
  TWebDispatcher d;
  // The item fails every ordinary check for the request below: another path, disabled, and PUT
  // instead of GET. It must still run, and a single log entry shows it runs just once.
  TWebActionItem& item = AddItem(d, "default", "/only-this", true, log);
  item.SetDefault(true);
  item.SetEnabled(false);
  item.SetMethodType(mtPut);
  Exchange x("GET", "/elsewhere");
  EXPECT_TRUE(d.HandleRequest(x.request, x.response));
  EXPECT_EQ(log, std::vector<std::string>{"default"});
}

TEST(Dispatch, UnhandledWithoutDefaultItem) {
  std::vector<std::string> log;
  TWebDispatcher d;
  AddItem(d, "a", "/a", true, log);
  Exchange x("GET", "/b");
  // With no default item to fall back on, a request that no item matches is reported as unhandled
  // and nothing is called.
  EXPECT_FALSE(d.HandleRequest(x.request, x.response));
  EXPECT_TRUE(log.empty());
}

TEST(Dispatch, SentResponseCountsAsHandled) {
  std::vector<std::string> log;
  TWebDispatcher d;
  AddItem(d, "a", "*", true, log);
  Exchange x("GET", "/a");
  // Sent before dispatch starts. The item matches every path, yet it must not run, since the
  // answer is already out; the result is still true.
  x.response.SendResponse();
  EXPECT_TRUE(d.HandleRequest(x.request, x.response));
  EXPECT_TRUE(log.empty());
}

TEST(Dispatch, OnlyOneDefaultItem) {
  TWebDispatcher d;
  // Both references are used after the second Add, so the collection must keep its items in place
  // as it grows.
  TWebActionItem& a = d.Actions().Add();
  TWebActionItem& b = d.Actions().Add();
  a.SetDefault(true);
  // Making b the default takes the mark from a, which keeps the last pass of dispatch unambiguous.
  b.SetDefault(true);
  EXPECT_FALSE(a.Default());
  EXPECT_TRUE(b.Default());
}

TEST(Dispatch, ProducerGivesContent) {
  TWebDispatcher d;
  // No path, method or handler is set, and the item still takes the request. What the producer
  // returns becomes the response's content.
  d.Actions().Add().SetProducer([](TWebRequest& r) { return "produced for " + r.PathInfo(); });
  Exchange x("GET", "/");
  EXPECT_TRUE(d.HandleRequest(x.request, x.response));
  EXPECT_EQ(x.response.Content(), "produced for /");
}

TEST(Dispatch, InvalidPatternFailsInDispatch) {
  TWebDispatcher d;
  // The unclosed bracket is accepted here and fails only when a path is matched against it. This
  // call stands outside EXPECT_THROW, so an exception raised here would fail the test.
  d.Actions().Add().SetPathInfo("[");
  Exchange x("GET", "/");
  EXPECT_THROW(d.HandleRequest(x.request, x.response), EMaskException);
}

namespace {

// The lookup runs in the constructor, so a missing resource means that no module object comes into
// being.
class TModuleWithoutDescription : public TWebModule {
public:
  TModuleWithoutDescription() { ReadDescription(UWMResources(), "TWMMissing", {}); }
};

}  // namespace

TEST(ModuleDescription, MissingDescriptionFails) {
  // A try block instead of EXPECT_THROW, because the message is checked too. Reaching ADD_FAILURE
  // means the constructor did not throw.
  try {
    TModuleWithoutDescription m;
    ADD_FAILURE() << "module created";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource TWMMissing not found");
  }
}

TEST(ModuleDescription, TWM1IsBuiltFromItsDescription) {
  TWM1 m;
  // An assertion that stops the test, as the next line indexes the collection.
  ASSERT_EQ(m.Actions().Count(), 1u);
  const TWebActionItem& item = m.Actions()[0];
  EXPECT_EQ(item.Name(), "DefaultHandler");
  EXPECT_EQ(item.PathInfo(), "/");
  EXPECT_TRUE(item.Default());
  EXPECT_TRUE(item.Enabled());
  EXPECT_EQ(item.MethodType(), mtAny);
  EXPECT_TRUE(item.OnAction());

  ASSERT_EQ(m.Components().size(), 3u);
  EXPECT_EQ(m.Components()[0]->Name(), "HTTPSoapDispatcher1");
  EXPECT_EQ(m.Components()[1]->Name(), "HTTPSoapInvoker1");
  EXPECT_EQ(m.Components()[2]->Name(), "WSDLHTMLPublish1");
  // The module's named members must point to the very objects in its component list, not to
  // copies; a wrong order in the description would show here.
  EXPECT_EQ(m.HTTPSoapDispatcher1, m.Components()[0].get());
  EXPECT_EQ(m.HTTPSoapInvoker1, m.Components()[1].get());
  EXPECT_EQ(m.WSDLHTMLPublish1, m.Components()[2].get());

  // The invoker is not a dispatching component; the two others are, in placement order.
  ASSERT_EQ(m.DispatchComponents().size(), 2u);
  // The indexes differ from those of Components(): the invoker is left out, so entry 1 here is the
  // publisher, which is component 2 there.
  EXPECT_EQ(m.DispatchComponents()[0]->MethodType(), mtPost);
  EXPECT_EQ(m.DispatchComponents()[0]->PathMask().Pattern(), "soap*");
  EXPECT_EQ(m.DispatchComponents()[1]->MethodType(), mtAny);
  EXPECT_EQ(m.DispatchComponents()[1]->PathMask().Pattern(), "wsdl*");
  for (IWebDispatch* d : m.DispatchComponents()) EXPECT_TRUE(d->Enabled());

  // Reads the stored description itself, for properties the built module was not asked about
  // above. Its components stand in the same order: 1 is the invoker, 2 the publisher.
  const TModuleDescription& desc = FindModuleResource(UWMResources(), "TWM1");
  EXPECT_EQ(ParseSetProperty(desc.components[1].Property("Converter.Options")),
            (std::vector<std::string>{"soSendMultiRefObj", "soTryAllSchema"}));
  // True is passed as the second argument, so the false must come from the stored text.
  EXPECT_FALSE(ParseBooleanProperty(desc.components[2].Property("AdminEnabled"), true));
  EXPECT_TRUE(ParseSetProperty(desc.components[2].Property("PublishOptions")).empty());
  // Only its presence is checked, so the namespace may change without breaking this test.
  EXPECT_FALSE(desc.components[2].Property("TargetNamespace").empty());
}
