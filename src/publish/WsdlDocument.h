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

// The document's form. wfStrict leaves out the "message" attribute of a binding
// operation's input and output, which the WSDL 1.1 schema does not define there and
// which Java's WSDL readers refuse; everything else is the same.
enum class TWsdlForm { wfDefault, wfStrict };

// The target namespace of the web module's publisher and of any publisher without one.
inline constexpr const char kPlaceholderTargetNamespace[] = "http://tempuri.org/";

// The document's text, declaration first, indented with CR LF line ends. With an empty
// target namespace the document declares no "tns" prefix and refers to its messages,
// port type and binding by unprefixed names.
std::string BuildWsdlDocument(const TIntfEntry& intf, const std::string& targetNamespace,
                              const TWsdlPortTable& ports,
                              TWsdlForm form = TWsdlForm::wfDefault);

}  // namespace norvo
