// Description and registration of IWSDLPublish, as constant tables.
#include "service/WSDLPublishIntf.h"

#include "service/XmlNames.h"

namespace norvo {

namespace {
// Describes the four methods of IWSDLPublish in constant tables and registers them with the
// invocation registry. Each method row carries a function that casts the target to the interface,
// calls the method and wraps its result in a TValue. String lists become a TValueList with one
// text per item, the form that arrays of anything but bytes take.
TValue StringList(std::vector<std::string> items) {
  TValueList list;
  list.reserve(items.size());
  for (std::string& s : items) list.emplace_back(std::move(s));
  return TValue(std::move(list));
}

// IInvokable is a virtual base, from which static_cast cannot go down; a target that does not
// implement the interface raises std::bad_cast.
IWSDLPublish& Target(IInvokable& target) { return dynamic_cast<IWSDLPublish&>(target); }

constexpr TIntfParamEntry kPortType[] = {{"PortType", &types::kWideString}};
constexpr TIntfParamEntry kTypeSystem[] = {{"TypeSystem", &types::kWideString}};

// The second field follows the row's position, 0 to 3; keep them in step when adding a method.
constexpr TIntfMethEntry kMethods[] = {
    {"GetPortTypeList", 0, {}, &types::kWideStringDynArray,
     [](IInvokable& t, TValueList&) { return StringList(Target(t).GetPortTypeList()); }},
    {"GetWSDLForPortType", 1, kPortType, &types::kWideString,
     [](IInvokable& t, TValueList& args) {
       // The caller must pass one argument that holds a std::string, as the empty value of a
       // kWideString parameter does; another type makes As throw.
       return TValue(Target(t).GetWSDLForPortType(args[0].As<std::string>()));
     }},
    {"GetTypeSystemsList", 2, {}, &types::kWideStringDynArray,
     [](IInvokable& t, TValueList&) { return StringList(Target(t).GetTypeSystemsList()); }},
    {"GetXSDForTypeSystem", 3, kTypeSystem, &types::kWideString,
     [](IInvokable& t, TValueList& args) {
       return TValue(Target(t).GetXSDForTypeSystem(args[0].As<std::string>()));
     }},
};

constexpr TIntfMetaData kIWSDLPublish{.name = "IWSDLPublish", .unitName = "WSDLPub",
                                      .guid = kIWSDLPublishGuid, .methods = kMethods};

// Registered in the toolkit's namespace with its documentation and a default SOAPAction
// of that namespace followed by "-IWSDLPublish".
constexpr std::string_view kNamespace = kToolkitTypesNamespace;
constexpr std::string_view kSoapAction = "http://www.norvotransfer.net/namespaces/Types-IWSDLPublish";
// The action is written out in full, so this stops the build if the namespace changes and the
// action does not follow.
static_assert(kSoapAction.substr(0, kNamespace.size()) == kNamespace &&
              kSoapAction.substr(kNamespace.size()) == "-IWSDLPublish");
constexpr TIntfEntry kEntry = [] {
  TIntfEntry e = DefaultIntfEntry(kIWSDLPublish, kNamespace);
  e.documentation = kWSDLPublishDocumentation;
  e.soapAction = kSoapAction;
  // This assignment replaces the default options, so every flag wanted must be listed.
  e.invokeOptions = ioHasNamespace | ioHasDefaultSOAPAction;
  return e;
}();
}  // namespace

const TIntfMetaData& IWSDLPublish::MetaData() { return kIWSDLPublish; }

void RegisterWSDLPublishIntf() { InvRegistry().RegisterInterface(kEntry); }

}  // namespace norvo
