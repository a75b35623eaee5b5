// The HTML of the publisher's pages, assembled from fixed fragments. Callers pass text
// that came from the request (base URL, path segment, exception message) already
// HTML-escaped; registry names and the program name go in as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/InvokeRegistry.h"

namespace norvo {

// The style rules, one per line, each ending in CR LF. The error page's body rule has
// no margins.
std::string StyleRules(bool withMargins);

// Heads up to and including "<body>" ("<body><h1>" for the error page).
std::string ServiceInfoHead(std::string_view programName);
std::string ListingHead(std::string_view programName);
std::string ErrorHead();

// The band with "<program> - <caption>" under the head.
std::string TitleBand(std::string_view programName, std::string_view caption);

// The interface section of the service-information page. `selected` counts only when it
// names one of `interfaces` exactly; otherwise every interface is listed.
std::string InterfaceSection(const std::vector<const TIntfEntry*>& interfaces,
                             std::string_view selected, std::string_view programName,
                             std::string_view baseUrl);

// The table of every type registry entry in registration order; empty for an empty
// registry.
std::string RegisteredTypesSection();

// The WSDL listing page as lines; `listingUrl` is the base URL followed by the path.
std::vector<std::string> ListingPageLines(const std::vector<const TIntfEntry*>& interfaces,
                                          std::string_view programName,
                                          std::string_view listingUrl);

std::string ForbiddenPage();
std::string InterfaceNotFoundPage(std::string_view name);
std::string ErrorPage(std::string_view message, std::string_view kind);
std::string UnknownErrorPage();

// The type name a page shows for a parameter or result type; "????" when the registry
// does not know it.
std::string PageTypeName(const TTypeInfo* type);

}  // namespace norvo
