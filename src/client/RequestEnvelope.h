// The request envelopes of the contract's three operations: plain SOAP 1.1 RPC/encoded
// calls as the WSDL describes them. An Upload's envelope is split around its Base64 data,
// which UploadBody (UploadBody.h) generates while the request is sent.
#pragma once

#include <string>
#include <string_view>

namespace norvo::client {

// A whole call with one text argument: AvailableFiles(Folder) or Download(Arq).
std::string TextCallEnvelope(std::string_view operation, std::string_view argument,
                             std::string_view value);

// The text before and after the Base64 content of Upload's Data element.
struct EnvelopeParts {
  std::string head;
  std::string tail;
};
EnvelopeParts UploadEnvelope(std::string_view remoteName);

}  // namespace norvo::client
