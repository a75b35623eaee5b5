// encodingStyle check of the Envelope, the operation element and matched parameters.
#include "soap/DecodeEncodingStyle.h"

#include "service/XmlNames.h"
#include "soap/DecodeErrors.h"
#include "soap/SoapEnvelopeNames.h"

namespace norvo {

void CheckEncodingStyle(const XmlElement& element) {
  const XmlAttribute* style =
      element.FindAttributeNS(kSoapEnvelopeNamespace, soapnames::kEncodingStyle);
  if (style && style->value != kSoapEncodingNamespace)
    throw ESOAPDomConvertError("Unsupported SOAP encodingStyle " + std::string(style->value));
}

}  // namespace norvo
