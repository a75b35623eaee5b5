// BuildWsdlDocument: definitions, types, messages, port type, binding and service, in
// that order, each element added where the document's prefix rules put it.
#include "publish/WsdlDocument.h"

#include "publish/SchemaTypes.h"
#include "publish/XmlTypeNames.h"
#include "service/XmlNames.h"
#include "xml/XmlDocument.h"
#include "xml/XmlWriter.h"

namespace norvo {

namespace {

// Builds the WSDL document for one interface as an element tree and serializes it. Build runs the
// steps in a fixed order: the root comes first because later steps hang their elements on it, and
// the types are collected before they are written. Messages, port type and binding walk the same
// method list, and the names they refer to each other by come from shared helpers, so a change to
// a helper keeps both ends in step. The document and the type list fill up along the way, so a
// builder serves for one Build call.
class TWsdlBuilder {
public:
  // The builder keeps references to the interface and the namespace string, so both must outlive
  // it, and intf.info must not be null. BuildWsdlDocument meets the first rule by using a
  // temporary within one expression.
  TWsdlBuilder(const TIntfEntry& intf, const std::string& targetNamespace, TWsdlForm form)
      : intf_(intf), info_(*intf.info), targetNamespace_(targetNamespace), form_(form),
        doc_(XmlDocumentOptions::Wsdl()) {}

  std::string Build(const TWsdlPortTable& ports) {
    WriteDefinitions();
    CollectTypes();
    WriteTypes();
    WriteMessages();
    WritePortType();
    WriteBinding();
    WriteService(ports);
    return SerializeXml(doc_);
  }

private:
  XmlElement& Root() { return *doc_.DocumentElement(); }
  XmlElement& AddWsdl(XmlElement& parent, std::string_view localName) {
    return parent.AddElementNS(localName, kWsdlNamespace);
  }

  // A reference to something this document defines: "tns:" + name, or the bare name
  // when there is no target namespace to qualify it with.
  std::string Ref(const std::string& name) const {
    return targetNamespace_.empty() ? name : "tns:" + name;
  }

  // Prefixes are looked up or declared on the root element, so a name returned here can be used
  // anywhere in the document. Unregistered types become anyType, and a type without a namespace
  // keeps its bare name.
  std::string Qualify(const TTypeInfo* type) {
    std::optional<TXmlTypeName> name = RegisteredXmlTypeName(type);
    if (!name) return Root().QualifyName(kXsdNamespace, "anyType");
    if (name->uri.empty()) return name->name;
    return Root().QualifyName(name->uri, name->name);
  }

  std::string MethodName(const TIntfMethEntry& m) const {
    return InvRegistry().GetMethExternalName(info_, m.name);
  }
  std::string ParamName(const TIntfMethEntry& m, const TIntfParamEntry& p) const {
    return InvRegistry().GetParamExternalName(info_, m.name, p.name);
  }
  // The method's index is part of the name, so overloads that share an external name still get
  // different messages: Echo at positions 0 and 1 gives "Echo0Request" and "Echo1Request".
  std::string RequestName(const TIntfMethEntry& m, size_t i) const {
    return MethodName(m) + std::to_string(i) + "Request";
  }
  std::string ResponseName(const TIntfMethEntry& m, size_t i) const {
    return MethodName(m) + std::to_string(i) + "Response";
  }

  void WriteDefinitions() {
    XmlElement& root = doc_.CreateDocumentElement("definitions", kWsdlNamespace);
    root.SetAttribute("xmlns:xs", kXsdNamespace);
    root.SetAttribute("name", std::string(intf_.name) + "service");
    // The tns prefix is declared under the same condition that Ref tests, so a "tns:" reference is
    // not written without its declaration.
    if (!targetNamespace_.empty()) {
      root.SetAttribute("targetNamespace", targetNamespace_);
      root.SetAttribute("xmlns:tns", targetNamespace_);
    }
    root.SetAttribute("xmlns:soap", kWsdlSoapNamespace);
    root.SetAttribute("xmlns:soapenc", kSoapEncodingNamespace);
    root.SetAttribute("xmlns:mime", kWsdlMimeNamespace);
  }

  void CollectTypes() {
    for (const TIntfMethEntry& m : info_.methods) {
      for (const TIntfParamEntry& p : m.params) types_.Collect(p.type);
      if (m.resultType) types_.Collect(m.resultType);
    }
  }

  void WriteTypes() {
    // An interface whose methods bring in no schema types gets no types element.
    if (types_.Types().empty()) return;
    const std::vector<std::string> namespaces = types_.Namespaces();
    // Declares the prefixes on the root before the schemas are written, so that references between
    // them find a prefix in place.
    for (const std::string& ns : namespaces) Root().FindOrDeclarePrefix(ns);
    XmlElement& types = AddWsdl(Root(), "types");
    const TTypeQualifier qualify = [this](const TTypeInfo* t) { return Qualify(t); };
    for (const std::string& ns : namespaces) {
      XmlElement& schema = types.AddElementQualified("xs:schema", kXsdNamespace);
      schema.SetAttribute("targetNamespace", ns);
      schema.SetAttribute("xmlns", ns);
      for (TSchemaType& t : types_.Types()) {
        // Writes one schema per namespace and skips types that belong to another. The written mark
        // lives in the list itself and keeps a type from being written twice.
        if (t.xmlName.uri != ns || t.written) continue;
        WriteSchemaType(schema, t.type, t.xmlName.name, qualify);
        t.written = true;
      }
    }
  }

  void AddPart(XmlElement& message, const std::string& name, const TTypeInfo* type) {
    XmlElement& part = AddWsdl(message, "part");
    part.SetAttribute("name", name);
    part.SetAttribute("type", Qualify(type));
  }

  void WriteMessages() {
    for (size_t i = 0; i < info_.methods.size(); ++i) {
      const TIntfMethEntry& m = info_.methods[i];
      XmlElement& request = AddWsdl(Root(), "message");
      request.SetAttribute("name", RequestName(m, i));
      // A parameter passed by reference that is not an out parameter meets this test and the one
      // for the response, so it appears in both messages.
      for (const TIntfParamEntry& p : m.params)
        if (!p.IsOut()) AddPart(request, ParamName(m, p), p.type);
      XmlElement& response = AddWsdl(Root(), "message");
      response.SetAttribute("name", ResponseName(m, i));
      for (const TIntfParamEntry& p : m.params)
        if (p.IsByRef()) AddPart(response, ParamName(m, p), p.type);
      if (m.resultType) {
        // The result part is called "return" unless the interface registers another name for the
        // method. The lookup uses the method's internal name, and the last matching entry wins.
        std::string_view name = "return";
        for (const TExternalName& r : intf_.returnParamNames)
          if (r.internal == m.name) name = r.external;
        AddPart(response, std::string(name), m.resultType);
      }
    }
  }

  void WritePortType() {
    XmlElement& portType = AddWsdl(Root(), "portType");
    portType.SetAttribute("name", intf_.ExternalName());
    for (size_t i = 0; i < info_.methods.size(); ++i) {
      const TIntfMethEntry& m = info_.methods[i];
      XmlElement& operation = AddWsdl(portType, "operation");
      operation.SetAttribute("name", MethodName(m));
      // Must use the same method index as WriteMessages, or the reference would name a message
      // that does not exist.
      AddWsdl(operation, "input").SetAttribute("message", Ref(RequestName(m, i)));
      AddWsdl(operation, "output").SetAttribute("message", Ref(ResponseName(m, i)));
    }
  }

  void AddSoapBody(XmlElement& parent) {
    XmlElement& body = parent.AddElementQualified("soap:body", kWsdlSoapNamespace);
    body.SetAttribute("use", "encoded");
    body.SetAttribute("encodingStyle", kSoapEncodingNamespace);
    // Uses the interface's own namespace, not the target namespace of the document.
    body.SetAttribute("namespace", intf_.nameSpace);
  }

  void WriteBinding() {
    XmlElement& binding = AddWsdl(Root(), "binding");
    binding.SetAttribute("name", std::string(intf_.ExternalName()) + "binding");
    // Refers to the port type by the name WritePortType gives it. The binding's own name, with
    // "binding" added, is what WriteService points its ports at.
    binding.SetAttribute("type", Ref(std::string(intf_.ExternalName())));
    XmlElement& soapBinding = binding.AddElementQualified("soap:binding", kWsdlSoapNamespace);
    soapBinding.SetAttribute("style", "rpc");
    soapBinding.SetAttribute("transport", kSoapHttpTransport);
    for (size_t i = 0; i < info_.methods.size(); ++i) {
      const TIntfMethEntry& m = info_.methods[i];
      XmlElement& operation = AddWsdl(binding, "operation");
      operation.SetAttribute("name", MethodName(m));
      XmlElement& soapOperation = operation.AddElementQualified("soap:operation", kWsdlSoapNamespace);
      soapOperation.SetAttribute("soapAction", InvRegistry().GetActionURIOfInfo(info_, MethodName(m)));
      soapOperation.SetAttribute("style", "rpc");
      XmlElement& input = AddWsdl(operation, "input");
      // WSDL 1.1 defines no message attribute for the input and output of a binding, so the strict
      // form leaves it out here and below; the port type's operations still name the messages.
      if (form_ != TWsdlForm::wfStrict) input.SetAttribute("message", Ref(RequestName(m, i)));
      AddSoapBody(input);
      XmlElement& output = AddWsdl(operation, "output");
      if (form_ != TWsdlForm::wfStrict) output.SetAttribute("message", Ref(ResponseName(m, i)));
      AddSoapBody(output);
    }
  }

  void WriteService(const TWsdlPortTable& ports) {
    XmlElement& service = AddWsdl(Root(), "service");
    service.SetAttribute("name", std::string(intf_.ExternalName()) + "service");
    // An empty port table still gives a service element, just without ports, as happens when no
    // ports were set on the publishing object.
    for (const TWsdlPort& p : ports) {
      XmlElement& port = AddWsdl(service, "port");
      port.SetAttribute("name", p.name);
      port.SetAttribute("binding", Ref(std::string(intf_.ExternalName()) + "binding"));
      port.AddElementQualified("soap:address", kWsdlSoapNamespace).SetAttribute("location", p.address);
    }
  }

  // The members are initialized in this order, so info_ is taken from the interface before the
  // document is created.
  const TIntfEntry& intf_;
  const TIntfMetaData& info_;
  const std::string& targetNamespace_;
  const TWsdlForm form_;
  XmlDocument doc_;
  TSchemaTypeList types_;
};

}  // namespace

std::string BuildWsdlDocument(const TIntfEntry& intf, const std::string& targetNamespace,
                              const TWsdlPortTable& ports, TWsdlForm form) {
  return TWsdlBuilder(intf, targetNamespace, form).Build(ports);
}

}  // namespace norvo
