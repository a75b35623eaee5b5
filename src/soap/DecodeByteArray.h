// Reads a TByteDynArray request value in either of its two forms: Base64 text, or a
// SOAP-encoded array with one integer item per byte.
#pragma once

#include "service/Value.h"
#include "soap/ConverterOptions.h"
#include "xml/XmlNode.h"

namespace norvo {

// `data` is the value's element after reference resolution; `root` is the operation
// element, from which array items that are references are resolved. The Base64 form is
// chosen when the element names no type, a type with the local name "base64Binary", or
// SOAP-ENC "base64"; any other type means the array form. When no reference can reach
// `data` (it has no id), its Base64 text is moved out of the tree and freed while the
// bytes are decoded. Raises the conversion messages of ElementSingleText and TextToInteger.
TByteDynArray ReadByteDynArray(XmlElement& data, const XmlElement& root,
                               TSOAPConvertOptions options);
// The same as an argument: Base64 text that was decoded into a file while the request
// was parsed (StreamedParameters.h) gives those received bytes.
TValue ReadByteArrayValue(XmlElement& data, const XmlElement& root, TSOAPConvertOptions options);

}  // namespace norvo
