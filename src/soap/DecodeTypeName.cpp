// Element type names for the decoder.
#include "soap/DecodeTypeName.h"

#include <string_view>

#include "service/XmlNames.h"
#include "soap/SoapEnvelopeNames.h"

namespace norvo {

namespace {

// Lookup order decides which attribute wins: the current schema-instance namespace comes first,
// and the match by local name is last, so an unrelated "type" attribute counts only when no
// namespace lookup succeeds.
const XmlAttribute* FindTypeAttribute(const XmlElement& element, TSOAPConvertOptions options) {
  if (const XmlAttribute* a = element.FindAttributeNS(kXsiNamespace, soapnames::kType)) return a;
  if (!(options & soTryAllSchema)) return nullptr;
  for (std::string_view ns : {kXsiNamespace1999, kXsiNamespace2000, kXsiNamespace})
    if (const XmlAttribute* a = element.FindAttributeNS(ns, soapnames::kType)) return a;
  return element.FindAttributeByNameOrLocalName(soapnames::kType);
}

}  // namespace

TXmlTypeName ElementTypeName(const XmlElement& element, TSOAPConvertOptions options) {
  // The element's own name is tested before its attributes, so a type attribute on a SOAP-ENC
  // Array is never read.
  if (element.NamespaceURI() == kSoapEncodingNamespace && element.LocalName() == soapnames::kArray)
    return {std::string(kSoapEncodingNamespace), std::string(soapnames::kArray)};
  const XmlAttribute* type = FindTypeAttribute(element, options);
  if (!type) return {};
  std::string_view prefix, localName;
  SplitQualifiedName(type->value, prefix, localName);
  // An empty prefix would look up the default namespace, which type names never take.
  if (prefix.empty()) return {std::string(), std::string(localName)};
  // With an unbound prefix the local name survives beside an empty URI, so the result equals that
  // of the unprefixed name.
  return {std::string(element.LookupNamespaceURI(prefix)), std::string(localName)};
}

}  // namespace norvo
