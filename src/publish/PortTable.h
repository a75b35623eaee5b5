// The ports an interface's WSDL document lists: from the administration file's section of
// that interface when there is one, else one port at the service's SOAP path.
#pragma once

#include <optional>
#include <string>

#include "platform/AdminFile.h"
#include "publish/WsdlDocument.h"

namespace norvo {

// Every entry of the section named `intfName` (ignoring case) as a port, in file order;
// without that section (or without the file) the single port intfName + "Port" at
// baseUrl + "/soap/" + intfName.
TWsdlPortTable PortTableFor(const std::string& intfName, const std::string& baseUrl,
                            const std::string& adminFile);

}  // namespace norvo
