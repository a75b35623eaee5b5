// Description and registration of IWSDLPublish.
#include "service/WSDLPublishIntf.h"

#include "platform/ProcessLifetime.h"
#include "service/XmlNames.h"

namespace norvo {

namespace {
TValue StringList(std::vector<std::string> items) {
  TValueList list;
  list.reserve(items.size());
  for (std::string& s : items) list.emplace_back(std::move(s));
  return TValue(std::move(list));
}

IWSDLPublish& Target(IInvokable& target) { return dynamic_cast<IWSDLPublish&>(target); }
}  // namespace

const TIntfMetaData& IWSDLPublish::MetaData() {
  static const ProcessLifetime<TIntfMetaData> info([] {
    TIntfMetaData m;
    m.name = "IWSDLPublish";
    m.unitName = "WSDLPub";
    m.guid = "{237129DF-77E1-4045-AA73-1DAEAF368234}";
    m.methods = {
        {"GetPortTypeList", 0, {}, types::WideStringDynArray(),
         [](IInvokable& t, TValueList&) { return StringList(Target(t).GetPortTypeList()); }},
        {"GetWSDLForPortType", 1, {{"PortType", types::WideString()}}, types::WideString(),
         [](IInvokable& t, TValueList& args) {
           return TValue(Target(t).GetWSDLForPortType(args[0].As<std::string>()));
         }},
        {"GetTypeSystemsList", 2, {}, types::WideStringDynArray(),
         [](IInvokable& t, TValueList&) { return StringList(Target(t).GetTypeSystemsList()); }},
        {"GetXSDForTypeSystem", 3, {{"TypeSystem", types::WideString()}}, types::WideString(),
         [](IInvokable& t, TValueList& args) {
           return TValue(Target(t).GetXSDForTypeSystem(args[0].As<std::string>()));
         }},
    };
    return m;
  }());
  return *info;
}

void RegisterWSDLPublishIntf() {
  const TIntfMetaData& info = IWSDLPublish::MetaData();
  InvRegistry().RegisterInterface(info, kToolkitTypesNamespace, "", kWSDLPublishDocumentation);
  InvRegistry().RegisterDefaultSOAPAction(info, std::string(kToolkitTypesNamespace) + "-IWSDLPublish");
}

}  // namespace norvo
