// The type a request element names: SOAP-ENC:Array by its own name, otherwise its xsi:type
// attribute (with soTryAllSchema, also the older schema-instance namespaces and finally any
// attribute called "type"), resolved against the prefixes in the element's scope.
#pragma once

#include "service/TypeRegistry.h"
#include "soap/ConverterOptions.h"
#include "xml/XmlNode.h"

namespace norvo {

// Empty uri and name when the element names no type. A prefixed value takes the URI bound
// to its prefix (empty when unbound); an unprefixed value has no namespace, whatever the
// default namespace is.
TXmlTypeName ElementTypeName(const XmlElement& element, TSOAPConvertOptions options);

}  // namespace norvo
