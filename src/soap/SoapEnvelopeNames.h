// Local names of the SOAP 1.1 envelope and encoding vocabulary, as elements and attributes
// carry them. The namespace URIs are in service/XmlNames.h.
#pragma once

#include <string_view>

namespace norvo::soapnames {

// Envelope structure.
inline constexpr std::string_view kEnvelope = "Envelope";
inline constexpr std::string_view kHeader = "Header";
inline constexpr std::string_view kBody = "Body";

// Attributes of the envelope namespace.
inline constexpr std::string_view kEncodingStyle = "encodingStyle";
inline constexpr std::string_view kMustUnderstand = "mustUnderstand";

// Multi-reference values: href="#id" points at the element carrying id="id".
inline constexpr std::string_view kHref = "href";
inline constexpr std::string_view kId = "id";

// Typing: xsi:type, SOAP-ENC arrays and the Base64 type names.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kArray = "Array";
inline constexpr std::string_view kArrayType = "arrayType";
inline constexpr std::string_view kBase64 = "base64";
inline constexpr std::string_view kBase64Binary = "base64Binary";

}  // namespace norvo::soapnames
