// The four operations of IWSDLPublish and the registration of TWSDLPublish.
#include "publish/WSDLPublish.h"

#include <algorithm>

#include "platform/ExecutablePath.h"
#include "platform/Text.h"
#include "publish/SchemaTypes.h"
#include "publish/XmlTypeNames.h"
#include "service/ServiceSettings.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"
#include "xml/XmlDocument.h"
#include "xml/XmlWriter.h"

namespace norvo {

// Answers queries about the registered interfaces and types by reading the two registries at the
// time of the call. WSDL requests go through the hook if one is set, then FindPortType, then
// BuildWsdlDocument with the namespace and ports stored in the object, so those must be set
// beforehand. Schema requests pick one type entry and write a small document for it. An unknown
// name gives an empty string, not an exception.
const TIntfEntry* FindPortType(const std::string& portType) {
  const TIntfEntry* found = nullptr;
  for (const TIntfEntry& e : InvRegistry().Interfaces())
    if (SameText(e.name, portType)) found = &e;  // the last registered one wins
  return found;
}

std::vector<std::string> TWSDLPublish::GetPortTypeList() {
  std::vector<std::string> names;
  for (const TIntfEntry& e : InvRegistry().Interfaces()) names.emplace_back(e.name);
  return names;
}

std::string TWSDLPublish::GetWSDLForPortType(const std::string& PortType) {
  if (hook_) {
    std::string wsdl;
    // Text from a hook that returns false is discarded and the registry is searched as usual. A
    // hook that returns true with empty text makes the publisher show its not-found page.
    if (hook_(PortType, wsdl)) return wsdl;
  }
  const TIntfEntry* intf = FindPortType(PortType);
  if (!intf) return {};
  // A form set on the object wins, and the administration file is then not read.
  const TWsdlForm form = form_ ? *form_
                         : ReadServiceSettings(RunningExecutable().adminFile).strictWsdl
                               ? TWsdlForm::wfStrict
                               : TWsdlForm::wfDefault;
  return BuildWsdlDocument(*intf, targetNamespace_, ports_, form);
}

std::vector<std::string> TWSDLPublish::GetTypeSystemsList() {
  std::vector<std::string> uris;
  // Searches the result list before adding, which keeps the order of first appearance: a, b, a
  // gives a, b.
  for (const TRemRegEntry& e : RemTypeRegistry().Entries())
    if (std::find(uris.begin(), uris.end(), e.uri) == uris.end()) uris.emplace_back(e.uri);
  return uris;
}

namespace {

// A schema document that describes one registered type under its entry's name.
std::string SchemaDocument(const TRemRegEntry& entry) {
  XmlDocument doc(XmlDocumentOptions::Wsdl());
  XmlElement& schema = doc.CreateDocumentElement("xs:schema", kXsdNamespace);
  schema.SetAttribute("targetNamespace", entry.uri);
  // The default namespace equals the target namespace, so unprefixed names in the schema refer to
  // the types of this entry's own namespace.
  schema.SetAttribute("xmlns", entry.uri);
  schema.SetAttribute("xmlns:soapenc", kSoapEncodingNamespace);
  const TTypeQualifier qualify = [&schema](const TTypeInfo* t) {
    std::optional<TXmlTypeName> name = RegisteredXmlTypeName(t);
    // A type the registry does not know is described as anyType, so the schema is still produced.
    if (!name) return schema.QualifyName(kXsdNamespace, "anyType");
    if (name->uri.empty()) return name->name;
    return schema.QualifyName(name->uri, name->name);
  };
  WriteSchemaType(schema, entry.type, entry.name, qualify);
  return SerializeXml(doc);
}

}  // namespace

std::string TWSDLPublish::GetXSDForTypeSystem(const std::string& TypeSystem) {
  // One schema per matching entry, of which the last is the answer: building only that
  // one gives the same text.
  const TRemRegEntry* last = nullptr;
  for (const TRemRegEntry& e : RemTypeRegistry().Entries())
    if (e.uri == TypeSystem) last = &e;
  return last ? SchemaDocument(*last) : std::string();
}

namespace {
constexpr std::string_view kImplemented[] = {kIWSDLPublishGuid};
// The factory passes nothing on: a new object has no hook, no ports and an empty namespace, and
// its form is unset, so the settings file decides that.
constexpr TInvokableClassEntry kClass{
    .className = "TWSDLPublish",
    .interfaces = kImplemented,
    .construct = [] { return std::shared_ptr<TInvokableClass>(std::make_shared<TWSDLPublish>()); }};
}  // namespace

void RegisterWSDLPublishImpl() {
  InvRegistry().RegisterInvokableClass(kClass);
  RunningExecutable();
}

}  // namespace norvo
