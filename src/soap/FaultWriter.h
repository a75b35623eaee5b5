// SOAP 1.1 faults: the converter's fault envelope for failures during a call, and the
// dispatcher's fixed fallback text for failures outside it (binding, multipart reading,
// a fault that could not be written).
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "soap/ConverterOptions.h"
#include "soap/ResponseBody.h"

namespace norvo {

// The text a fault carries for an exception: its message, and "Out of memory" for a failed
// allocation, whose own text names no class of the service.
std::string FaultMessage(const std::exception& error);

// Appends the fault document for `error` to `out`: Fault with faultactor, faultcode and
// faultstring in this order and without prefix. An ERemotableException gives its own
// fault code and actor and a detail element holding the class's XML type; any other
// exception gives "SOAP-ENV:Server" and no detail.
void BuildFault(const std::exception& error, TResponseBody& out, TSOAPConvertOptions options);

// The fixed fault text for a message: "&", "<" and ">" escaped, nothing else added.
std::string FallbackFault(std::string_view message);

// The fallback fault as the root part of a multipart/related reply (fixed boundary and
// root part identifier).
std::string MultipartFallbackFault(std::string_view message);

}  // namespace norvo
