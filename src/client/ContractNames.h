// The XML names of the transfer contract as its WSDL publishes them: the interface
// namespace, the operations and their SOAPAction values, the argument names, and the
// SOAP 1.1 namespaces the client writes and reads. The client speaks this contract to any
// server, so it keeps its own copy instead of asking the service's registry.
#pragma once

#include <string>
#include <string_view>

namespace norvo::client {

inline constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr std::string_view kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kSchemaInstanceNamespace =
    "http://www.w3.org/2001/XMLSchema-instance";

inline constexpr std::string_view kInterfaceName = "INorvoTransfer";
inline constexpr std::string_view kInterfaceNamespace = "urn:NorvoTransferIntf-INorvoTransfer";

// Operations and their arguments, in the WSDL's order.
inline constexpr std::string_view kAvailableFiles = "AvailableFiles";
inline constexpr std::string_view kDownload = "Download";
inline constexpr std::string_view kUpload = "Upload";
inline constexpr std::string_view kFolderArgument = "Folder";
inline constexpr std::string_view kArqArgument = "Arq";
inline constexpr std::string_view kDataArgument = "Data";

// Members of a listed file.
inline constexpr std::string_view kNameMember = "Name";
inline constexpr std::string_view kSizeMember = "Size";
inline constexpr std::string_view kModifiedMember = "Modified";

// The SOAPAction of an operation: the interface namespace, "#", the operation name.
inline std::string SoapActionOf(std::string_view operation) {
  std::string action(kInterfaceNamespace);
  action += '#';
  action += operation;
  return action;
}

}  // namespace norvo::client
