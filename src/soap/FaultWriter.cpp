// Fault envelopes and the fallback fault text.
#include "soap/FaultWriter.h"

#include <new>

#include "service/Remotable.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"
#include "soap/MimeMessage.h"
#include "soap/ResponseEncoder.h"
#include "soap/ScalarText.h"
#include "soap/SoapEnvelope.h"
#include "xml/XmlEscape.h"
#include "xml/XmlWriter.h"

namespace norvo {

std::string FaultMessage(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
  return error.what();
}

void BuildFault(const std::exception& error, TResponseBody& out, TSOAPConvertOptions options) {
  XmlDocument document(XmlDocumentOptions::Soap());
  XmlElement& envelope = CreateSoapEnvelope(document, options);
  XmlElement& fault = AddSoapBody(envelope).AddElementNS("Fault", kSoapEnvelopeNamespace);
  XmlElement& actor = fault.AddElement("faultactor");
  XmlElement& code = fault.AddElement("faultcode");
  fault.AddElement("faultstring").SetText(StringToText(FaultMessage(error)));

  const auto* remotable = dynamic_cast<const ERemotableException*>(&error);
  if (!remotable) {
    code.SetText("SOAP-ENV:Server");
  } else {
    actor.SetText(StringToText(remotable->FaultActor()));
    // A remotable exception without a code of its own is a server fault.
    code.SetText("SOAP-ENV:" +
                 (remotable->FaultCode().empty() ? std::string("Server") : remotable->FaultCode()));

    const TClassInfo& cls = remotable->RemotableClassInfo();
    if (!cls.typeInfo) throw ESOAPEncodeError("Remotable Type " + std::string(cls.name) + " not registered");
    // An unregistered exception class gets the default names here ("urn:" + unit).
    const TXmlTypeName x = RemTypeRegistry().TypeInfoToXSD(cls.typeInfo);
    XmlElement* holder;
    if (options & soCustomFaultAtDetailsNode) {
      holder = &fault.AddElementNS("detail", x.uri);
    } else {
      holder = &fault.AddElement("detail").AddElementNS(x.name, x.uri);
    }
    holder->SetAttributeNS("type", kXsiNamespace, holder->QualifyName(x.uri, x.name));
    // Members, written like those of a multi-reference object; an exception class with
    // members also derives from TRemotable so that they can be read.
    if (const auto* object = dynamic_cast<const TRemotable*>(&error)) {
      TSoapValueWriter writer(options);
      writer.WriteMembers(*holder, *holder, *object);
    } else {
      for (const TPropInfo& p : cls.properties)
        if (p.type && !RemTypeRegistry().IsRegistered(p.type))
          throw ESOAPEncodeError("Remotable Type " + std::string(p.type->name) +
                                 " not registered");
    }
  }
  out.Append(SerializeXmlSegments(document));
}

std::string FallbackFault(std::string_view message) {
  std::string text =
      "<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  text += kSoapEnvelopeNamespace;
  text += "\" ><SOAP-ENV:Body> <SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>";
  std::string escaped;
  for (char c : StringToText(message)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  // A message may quote the request (a path, a SOAPAction): characters that XML does not
  // allow, such as control characters, become "?" so that the fault stays well-formed.
  AppendSanitized(text, escaped);
  text += "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return text;
}

std::string MultipartFallbackFault(std::string_view message) {
  const std::string fault = FallbackFault(message);
  std::string text = "--";
  text += kMimeBoundary;
  text += "\r\nContent-Type: text/xml\r\nContent-ID: <";
  text += kMimeRootPartId;
  text += ">\r\nContent-Location: ";
  text += kMimeRootPartId;
  text += "\r\nContent-Length: " + std::to_string(fault.size()) + "\r\n\r\n";
  text += fault;
  text += "\r\n\r\n--";
  text += kMimeBoundary;
  text += "--";
  return text;
}

}  // namespace norvo
