// Request envelopes (see RequestEnvelope.h).
#include "client/RequestEnvelope.h"

#include "client/ContractNames.h"
#include "xml/XmlEscape.h"

namespace norvo::client {
namespace {

// Declaration, envelope with the usual prefixes, Body, and the operation element in the
// interface namespace, which carries the encoding style of everything inside it.
std::string OpenCall(std::string_view operation) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  s += kEnvelopeNamespace;
  s += "\" xmlns:xsd=\"";
  s += kSchemaNamespace;
  s += "\" xmlns:xsi=\"";
  s += kSchemaInstanceNamespace;
  s += "\" xmlns:SOAP-ENC=\"";
  s += kEncodingNamespace;
  // The operation goes in as it is, without escaping, so it must be a valid XML name. CloseCall
  // has to be given the same one.
  s += "\"><SOAP-ENV:Body><NS1:";
  s += operation;
  s += " xmlns:NS1=\"";
  s += kInterfaceNamespace;
  s += "\" SOAP-ENV:encodingStyle=\"";
  s += kEncodingNamespace;
  s += "\">";
  return s;
}

// Closes in reverse order the three elements OpenCall leaves open, so the two must be changed
// together.
std::string CloseCall(std::string_view operation) {
  std::string s = "</NS1:";
  s += operation;
  s += "></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
  return s;
}

// Only `value` is escaped, so it may hold characters such as & or <; `argument` must be a plain
// element name. It gets no prefix, and as the envelope declares no default namespace, the element
// is in none.
void AppendTextArgument(std::string& s, std::string_view argument, std::string_view value) {
  s += '<';
  s += argument;
  s += " xsi:type=\"xsd:string\">";
  AppendEscapedText(s, value);
  s += "</";
  s += argument;
  s += '>';
}

}  // namespace

std::string TextCallEnvelope(std::string_view operation, std::string_view argument,
                             std::string_view value) {
  std::string s = OpenCall(operation);
  AppendTextArgument(s, argument, value);
  s += CloseCall(operation);
  return s;
}

// The head ends right behind the opening data tag and the tail begins with the closing one, so the
// Base64 text fits between them with nothing added. UploadBody adds up the sizes of all three for
// the request's length.
EnvelopeParts UploadEnvelope(std::string_view remoteName) {
  EnvelopeParts parts;
  parts.head = OpenCall(kUpload);
  AppendTextArgument(parts.head, kArqArgument, remoteName);
  parts.head += '<';
  parts.head += kDataArgument;
  parts.head += " xsi:type=\"xsd:base64Binary\">";
  parts.tail = "</";
  parts.tail += kDataArgument;
  parts.tail += '>';
  parts.tail += CloseCall(kUpload);
  return parts;
}

}  // namespace norvo::client
