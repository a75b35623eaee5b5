// Namespace URIs that the SOAP and WSDL sides agree on.
#pragma once

namespace norvo {

// Holds the namespace URIs as shared constants, so that code which writes a name and code which
// compares it use the same text. The type registry compares them character by character, so a
// change of case or a missing slash makes a different namespace.
inline constexpr const char kXsdNamespace[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char kXsdNamespace1999[] = "http://www.w3.org/1999/XMLSchema";
inline constexpr const char kXsdNamespace2000[] = "http://www.w3.org/2000/10/XMLSchema";
// Each instance namespace belongs with the schema namespace of the same year; keep the pairs
// together.
inline constexpr const char kXsiNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char kXsiNamespace1999[] = "http://www.w3.org/1999/XMLSchema-instance";
inline constexpr const char kXsiNamespace2000[] = "http://www.w3.org/2000/10/XMLSchema-instance";
// The closing slash is part of these names, unlike the schema namespaces above.
inline constexpr const char kSoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char kSoapEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char kWsdlNamespace[] = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char kWsdlSoapNamespace[] = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char kWsdlMimeNamespace[] = "http://schemas.xmlsoap.org/wsdl/mime/";
// Names the HTTP transport in a WSDL SOAP binding; it is not a namespace for elements.
inline constexpr const char kSoapHttpTransport[] = "http://schemas.xmlsoap.org/soap/http";
inline constexpr const char kWsInspectionNamespace[] =
    "http://schemas.xmlsoap.org/ws/2001/10/inspection/";

// The toolkit's own types namespace: the publisher interface and the toolkit's array types.
inline constexpr const char kToolkitTypesNamespace[] = "http://www.norvotransfer.net/namespaces/Types";

}  // namespace norvo
