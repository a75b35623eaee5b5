// TWSDLPublish: the implementation of IWSDLPublish. Through the SOAP endpoint a fresh
// instance answers each call with an empty target namespace and no ports; the WSDL path
// of the publisher sets both before asking for an interface's document.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publish/WsdlDocument.h"
#include "service/WSDLPublishIntf.h"

namespace norvo {

class TWSDLPublish : public TInvokableClass, public IWSDLPublish {
public:
  // May answer GetWSDLForPortType before the registry is searched: returns true with
  // the document in `wsdl` when it has handled the request.
  using TWSDLHook = std::function<bool(const std::string& portType, std::string& wsdl)>;

  // Names of all registered interfaces in registration order, those without an
  // implementing class included.
  std::vector<std::string> GetPortTypeList() override;
  // The WSDL document of the last registered interface whose name equals PortType
  // ignoring case; empty when there is none.
  std::string GetWSDLForPortType(const std::string& PortType) override;
  // Namespace URIs of the type registry in registration order, each once.
  std::vector<std::string> GetTypeSystemsList() override;
  // The schema of the last registered type in that namespace (exact match); empty when
  // there is none.
  std::string GetXSDForTypeSystem(const std::string& TypeSystem) override;

  const std::string& TargetNamespace() const noexcept { return targetNamespace_; }
  void SetTargetNamespace(std::string ns) { targetNamespace_ = std::move(ns); }
  const TWsdlPortTable& Ports() const noexcept { return ports_; }
  void SetPorts(TWsdlPortTable ports) { ports_ = std::move(ports); }
  void SetWSDLHook(TWSDLHook hook) { hook_ = std::move(hook); }
  // The form of the documents GetWSDLForPortType gives. Unless set, the StrictWsdl
  // setting of the administration file decides, read at each call.
  void SetWsdlForm(TWsdlForm form) { form_ = form; }

private:
  std::string targetNamespace_;
  TWsdlPortTable ports_;
  TWSDLHook hook_;
  std::optional<TWsdlForm> form_;
};

// The interface entry GetWSDLForPortType describes for a name, or nullptr.
const TIntfEntry* FindPortType(const std::string& portType);

// Start-up code of the publisher's implementation unit: registers TWSDLPublish and
// reads the executable's names, which the publisher's pages use.
void RegisterWSDLPublishImpl();

}  // namespace norvo
