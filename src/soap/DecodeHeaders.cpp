// Header entries: mustUnderstand is honoured by refusing what nobody handles.
#include "soap/DecodeHeaders.h"

#include "platform/Text.h"
#include "service/Remotable.h"
#include "soap/DecodeReference.h"
#include "soap/SoapEnvelopeNames.h"

namespace norvo {

namespace {

bool IsMandatory(const XmlElement& entry) {
  const XmlAttribute* a = entry.FindAttributeByNameOrLocalName(soapnames::kMustUnderstand);
  return a && (a->value == "1" || SameText(a->value, "true"));
}

}  // namespace

void DecodeHeader(const XmlElement& envelope, const XmlElement& header, THeaderList&) {
  for (const auto& child : header.Children()) {
    XmlElement* entry = child->AsElement();
    if (!entry) continue;
    const XmlElement& data = ResolveReference(envelope, *entry);
    // A registered header class would be created and filled here; this service has none.
    if (IsMandatory(data))
      throw ERemotableException("Soap header " + std::string(data.LocalName()) +
                                    " with attribute 'mustUnderstand' set to true was not handled",
                                "MustUnderstand");
  }
}

}  // namespace norvo
