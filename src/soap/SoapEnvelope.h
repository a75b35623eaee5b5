// The envelope that every response and fault document of the converter starts with.
#pragma once

#include "soap/ConverterOptions.h"
#include "xml/XmlDocument.h"

namespace norvo {

// Creates SOAP-ENV:Envelope as the document element and declares, in this order,
// SOAP-ENV, xsd, xsi and (unless soDocument is set) SOAP-ENC on it.
XmlElement& CreateSoapEnvelope(XmlDocument& document, TSOAPConvertOptions options);

// Adds SOAP-ENV:Body to the envelope.
XmlElement& AddSoapBody(XmlElement& envelope);

}  // namespace norvo
