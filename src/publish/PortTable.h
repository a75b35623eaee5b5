// The ports an interface's WSDL document lists: from the administration file's section of
// that interface when there is one, else one port at the service's SOAP path.
#pragma once

#include <optional>
#include <string>

#include "publish/WsdlDocument.h"

namespace norvo {

// The file's bytes; nullopt when there is no such file. EFOpenError "Cannot open file
// "%s". %s" when it exists but cannot be read. The file is never created or written.
std::optional<std::string> ReadAdminFile(const std::string& path);

// Every entry of the section named `intfName` (ignoring case) as a port, in file order;
// without that section (or without the file) the single port intfName + "Port" at
// baseUrl + "/soap/" + intfName.
TWsdlPortTable PortTableFor(const std::string& intfName, const std::string& baseUrl,
                            const std::string& adminFile);

}  // namespace norvo
