// Envelope and Body of the documents the converter writes.
#include "soap/SoapEnvelope.h"

#include "service/XmlNames.h"

namespace norvo {

XmlElement& CreateSoapEnvelope(XmlDocument& document, TSOAPConvertOptions options) {
  XmlElement& envelope = document.CreateDocumentElement("SOAP-ENV:Envelope", kSoapEnvelopeNamespace);
  envelope.DeclareNamespace("xsd", kXsdNamespace);
  envelope.DeclareNamespace("xsi", kXsiNamespace);
  // The invoker sets soDocument for interfaces marked ioDocument, so their replies go out without
  // the SOAP-ENC prefix.
  if (!(options & soDocument)) envelope.DeclareNamespace("SOAP-ENC", kSoapEncodingNamespace);
  return envelope;
}

XmlElement& AddSoapBody(XmlElement& envelope) {
  // The name carries no prefix here; SOAP-ENV comes from the envelope's own declaration of this
  // namespace URI.
  return envelope.AddElementNS("Body", kSoapEnvelopeNamespace);
}

}  // namespace norvo
