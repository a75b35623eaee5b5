// The two addresses the client needs from the URL a user gives: the service's base address
// ("http://host:8080") or its SOAP endpoint ("http://host:8080/soap/INorvoTransfer").
#pragma once

#include <string>

namespace norvo::client {

struct ServiceAddress {
  std::string endpoint;  // where calls are posted
  std::string wsdl;      // the interface's WSDL document
};

// Throws UsageError unless the URL starts with http:// or https://.
ServiceAddress ResolveServiceUrl(const std::string& url);

// True when `text` starts with http:// or https:// (letter case ignored).
bool LooksLikeUrl(const std::string& text);

}  // namespace norvo::client
