// WS-Inspection document of the published interfaces.
#include "publish/WsilDocument.h"

#include "publish/PublishedInterfaces.h"
#include "publish/TextLines.h"
#include "service/XmlNames.h"
#include "xml/XmlDocument.h"
#include "xml/XmlWriter.h"

namespace norvo {

// Walks the interfaces in the order PublishedInterfaces() yields them; with none published the
// result is still a complete document, an "inspection" root without children.
std::string BuildInspectionDocument(const std::string& baseUrl) {
  XmlDocument doc(XmlDocumentOptions::Wsdl());
  XmlElement& root = doc.CreateDocumentElement("inspection", kWsInspectionNamespace);
  for (const TIntfEntry* intf : PublishedInterfaces()) {
    XmlElement& service = root.AddElementNS("service", kWsInspectionNamespace);
    service.AddElementNS("abstract", kWsInspectionNamespace).SetText(std::string(intf->documentation));
    service.AddElementNS("name", kWsInspectionNamespace).SetText(std::string(intf->ExternalName()));
    XmlElement& description = service.AddElementNS("description", kWsInspectionNamespace);
    description.SetAttribute("referencedNamespace", kWsdlNamespace);
    // The path uses the registered name, not the external name written to "name" above. An
    // interface named IFoo with external name Foo is listed as Foo but located at baseUrl +
    // "/wsdl/IFoo".
    description.SetAttribute("location", baseUrl + "/wsdl/" + std::string(intf->name));
  }
  return RejoinLinesCrLf(SerializeXml(doc));
}

}  // namespace norvo
