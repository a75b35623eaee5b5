// UWM: the stored description of TWM1, the classes it names, and its default action.
#include "host/UWM.h"

#include <memory>

#include "host/WebDispatch.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "publish/WSDLHTMLPublish.h"
#include "publish/WSDLPublish.h"
#include "service/InquireV1.h"
#include "service/NorvoTransferImpl.h"
#include "service/NorvoTransferIntf.h"
#include "service/WSDLPublishIntf.h"
#include "soap/SoapDispatcher.h"
#include "soap/SoapInvoker.h"

namespace norvo {

// Holds the constant description of the module TWM1 and builds the module from it. The TWM1
// constructor passes the table and CreateComponent to ReadDescription, then binds the components
// by name. FindActionHandler ties the stored handler name to a member function, which hands the
// request to the publisher component. RegisterUnits is a separate step that has to run before
// TWebApplication::Run, because Run closes the start-up phase of the registries.
void RegisterUnits() {
  // Unit order: the toolkit's UDDI inquiry support, the publisher's interface, then the
  // contract and its implementation. The built-in types come first on the registry's
  // first use.
  RegisterInquireSoap();
  RegisterWSDLPublishIntf();
  RegisterWSDLPublishImpl();
  RegisterNorvoTransferIntf();
  RegisterNorvoTransferImpl();
}

namespace {

// Gives each class a plain function whose address fits TComponentClass::create; a constructor's
// address cannot be taken.
template <class T>
std::unique_ptr<TComponent> Make(const TComponentDescription& d) {
  return std::make_unique<T>(d);
}

struct TComponentClass {
  std::string_view className;
  std::unique_ptr<TComponent> (*create)(const TComponentDescription&);
};

// The classes a stored description of this unit may name.
constexpr TComponentClass kComponentClasses[] = {
    {"THTTPSoapDispatcher", &Make<THTTPSoapDispatcher>},
    {"THTTPSoapInvoker", &Make<THTTPSoapInvoker>},
    {"TWSDLHTMLPublish", &Make<TWSDLHTMLPublish>},
};

// The class name must match exactly, letter case included, unlike the SameText lookups of
// properties and resources. A class missing from kComponentClasses gives null.
std::unique_ptr<TComponent> CreateComponent(const TComponentDescription& d) {
  for (const TComponentClass& c : kComponentClasses)
    if (c.className == d.className) return c.create(d);
  return nullptr;
}

// ---- Stored description "TWM1" -------------------------------------------------------

constexpr TActionDescription kTWM1Actions[] = {
    {.name = "DefaultHandler",
     .pathInfo = "/",
     .methodType = mtAny,
     .enabled = true,
     .isDefault = true,
     .onAction = "WebModule1DefaultHandlerAction"},
};

// "HTTPSoapInvoker1" is the name the invoker has in kTWM1Components, so a rename must change both
// places. The path pattern is matched as "/soap*".
constexpr TPropertySetting kSoapDispatcherProperties[] = {
    {"Dispatcher", "HTTPSoapInvoker1"},
    {"WebDispatch.PathInfo", "soap*"},  // method type: the dispatcher's default, mtPost
};

constexpr TPropertySetting kSoapInvokerProperties[] = {
    {"Converter.Options", "[soSendMultiRefObj, soTryAllSchema]"},
};

// With mtAny stored, the method does not restrict which requests the publisher accepts; the path
// "/wsdl*" does.
constexpr TPropertySetting kPublisherProperties[] = {
    {"WebDispatch.MethodType", "mtAny"},
    {"WebDispatch.PathInfo", "wsdl*"},
    {"AdminEnabled", "False"},
    {"PublishOptions", "[]"},
    {"TargetNamespace", "http://tempuri.org/"},
};

// The second column holds the names that the TWM1 constructor passes to FindComponent.
constexpr TComponentDescription kTWM1Components[] = {
    {"THTTPSoapDispatcher", "HTTPSoapDispatcher1", kSoapDispatcherProperties},
    {"THTTPSoapInvoker", "HTTPSoapInvoker1", kSoapInvokerProperties},
    {"TWSDLHTMLPublish", "WSDLHTMLPublish1", kPublisherProperties},
};

// The description holds only views of the arrays above. They have static storage, so the views
// stay valid for the whole run.
constexpr TModuleDescription kTWM1 = {"TWM1", kTWM1Actions, kTWM1Components};

constexpr const TModuleDescription* kUWMResources[] = {&kTWM1};

}  // namespace

TModuleResources UWMResources() { return kUWMResources; }

TWM1::TWM1() {
  // This call has to come before the lookups below, which need the components it creates. In this
  // constructor body a virtual call to FindActionHandler reaches the override of TWM1; during the
  // base constructor it would not.
  ReadDescription(UWMResources(), "TWM1", &CreateComponent);
  HTTPSoapDispatcher1 = FindComponent("HTTPSoapDispatcher1");
  HTTPSoapInvoker1 = FindComponent("HTTPSoapInvoker1");
  WSDLHTMLPublish1 = FindComponent("WSDLHTMLPublish1");
}

// The returned handler captures this, so it must not be called after the module is gone. An
// unknown name gives an empty handler, which DispatchAction skips.
TWebActionItem::THandler TWM1::FindActionHandler(std::string_view name) {
  if (name == "WebModule1DefaultHandlerAction")
    return [this](TWebActionItem& sender, TWebRequest& request, TWebResponse& response,
                  bool& handled) {
      WebModule1DefaultHandlerAction(sender, request, response, handled);
    };
  return {};
}

void TWM1::WebModule1DefaultHandlerAction(TWebActionItem&, TWebRequest& request,
                                          TWebResponse& response, bool& handled) {
  // The reference cast throws std::bad_cast if the bound component is of another class. The
  // publisher's result decides whether the action counts as handled.
  handled = dynamic_cast<TWSDLHTMLPublish&>(*WSDLHTMLPublish1).WriteServiceInfoPage(request, response);
}

}  // namespace norvo
