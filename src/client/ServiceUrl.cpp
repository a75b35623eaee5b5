// Service addresses from a URL (see ServiceUrl.h).
#include "client/ServiceUrl.h"

#include <strings.h>

#include "client/ClientErrors.h"
#include "client/ContractNames.h"

namespace norvo::client {

bool LooksLikeUrl(const std::string& text) {
  return strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "https://", 8) == 0;
}

ServiceAddress ResolveServiceUrl(const std::string& url) {
  if (!LooksLikeUrl(url))
    throw UsageError("\"" + url + "\" is not a service address: it must start with http:// or https://");
  // The path starts at the first "/" after the scheme's "//"; query and fragment end it.
  const std::size_t authority = url.find("//") + 2;
  std::size_t pathStart = url.find('/', authority);
  std::size_t pathEnd = url.find_first_of("?#", authority);
  if (pathEnd == std::string::npos) pathEnd = url.size();
  if (pathStart == std::string::npos || pathStart > pathEnd) pathStart = pathEnd;

  // The service routes every path that starts with "/soap" to its endpoint; what stands
  // before that segment is the base address.
  std::size_t soap = std::string::npos;
  for (std::size_t at = url.find("/soap", pathStart); at != std::string::npos && at < pathEnd;
       at = url.find("/soap", at + 1)) {
    const std::size_t after = at + 5;
    if (after == pathEnd || url[after] == '/') {
      soap = at;
      break;
    }
  }
  std::string base;
  ServiceAddress address;
  if (soap != std::string::npos) {
    base = url.substr(0, soap);
    address.endpoint = url;
  } else {
    base = url.substr(0, pathEnd);
    while (base.size() > pathStart && base.back() == '/') base.pop_back();
    address.endpoint = base + "/soap/" + std::string(kInterfaceName);
  }
  address.wsdl = base + "/wsdl/" + std::string(kInterfaceName);
  return address;
}

}  // namespace norvo::client
