// The WS-Inspection 1.0 document: one "service" per published interface, pointing at the
// interface's WSDL document under the base URL.
#pragma once

#include <string>

namespace norvo {

// The document text, every line followed by CR LF.
std::string BuildInspectionDocument(const std::string& baseUrl);

}  // namespace norvo
