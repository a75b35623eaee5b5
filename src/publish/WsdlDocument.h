// The WSDL 1.1 document of one registered interface: RPC style, SOAP encoding, SOAP over
// HTTP, with one port per entry of a port table.
#pragma once

#include <string>
#include <vector>

#include "service/InvokeRegistry.h"

namespace norvo {

struct TWsdlPort {
  std::string name;
  std::string address;

  bool operator==(const TWsdlPort&) const = default;
};

using TWsdlPortTable = std::vector<TWsdlPort>;

// The target namespace of the web module's publisher and of any publisher without one.
inline constexpr const char kPlaceholderTargetNamespace[] = "http://tempuri.org/";

// The document's text, declaration first, indented with CR LF line ends. With an empty
// target namespace the document declares no "tns" prefix and refers to its messages,
// port type and binding by unprefixed names.
std::string BuildWsdlDocument(const TIntfEntry& intf, const std::string& targetNamespace,
                              const TWsdlPortTable& ports);

}  // namespace norvo
