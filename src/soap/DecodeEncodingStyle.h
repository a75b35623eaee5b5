// The only encoding a request may declare is SOAP 1.1 encoding.
#pragma once

#include "xml/XmlNode.h"

namespace norvo {

// Passes when the element has no SOAP-ENV:encodingStyle attribute or its whole value is
// the SOAP 1.1 encoding namespace URI; otherwise ESOAPDomConvertError
// "Unsupported SOAP encodingStyle %s" with the value (a list of URIs is not accepted).
void CheckEncodingStyle(const XmlElement& element);

}  // namespace norvo
