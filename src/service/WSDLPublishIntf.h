// IWSDLPublish: the publisher's own invokable interface, through which SOAP clients ask for
// the port types, their WSDL documents and the registered type namespaces.
#pragma once

#include <string>
#include <vector>

#include "service/InvokeRegistry.h"

namespace norvo {

inline constexpr std::string_view kIWSDLPublishGuid = "{237129DF-77E1-4045-AA73-1DAEAF368234}";

class IWSDLPublish : public virtual IInvokable {
public:
  virtual std::vector<std::string> GetPortTypeList() = 0;
  virtual std::string GetWSDLForPortType(const std::string& PortType) = 0;
  virtual std::vector<std::string> GetTypeSystemsList() = 0;
  virtual std::string GetXSDForTypeSystem(const std::string& TypeSystem) = 0;

  static const TIntfMetaData& MetaData();
};

inline constexpr const char kWSDLPublishDocumentation[] =
    "Lists all the PortTypes published by this Service";

// Start-up code of the publisher's interface unit (the implementing class registers itself
// separately).
void RegisterWSDLPublishIntf();

}  // namespace norvo
