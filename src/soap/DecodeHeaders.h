// SOAP header entries of a request. No header class is registered, so an entry is either
// ignored or, when it is mandatory, fails the request.
#pragma once

#include "soap/RequestDecoder.h"
#include "xml/XmlNode.h"

namespace norvo {

// Processes the element children of one Header element in document order. An entry
// (after reference resolution from the Envelope) whose "mustUnderstand" attribute, in any
// namespace or none, is "1" or "true" in any case raises ERemotableException
// "Soap header %s with attribute 'mustUnderstand' set to true was not handled" with the
// fault code "MustUnderstand".
void DecodeHeader(const XmlElement& envelope, const XmlElement& header, THeaderList& inHeaders);

}  // namespace norvo
