// InquireSoap: the UDDI version 1 inquiry port type that the toolkit's UDDI client support
// registers. It has no implementing class here; it shows in the port-type list, in the
// registered-types table and as a WSDL document.
#pragma once

#include "service/InvokeRegistry.h"

namespace norvo {

const TIntfMetaData& InquireSoapMetaData();

inline constexpr const char kUddiNamespace[] = "urn:uddi-org:api";

// Start-up code of the UDDI inquiry unit: the interface with its empty default SOAPAction,
// then its types.
void RegisterInquireSoap();

}  // namespace norvo
