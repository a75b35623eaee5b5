// The WSDL document: the complete text for INorvoTransfer, port tables, the other
// registered interfaces and the document without a target namespace.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>

#include "publish/PublishTestSupport.h"
#include "publish/WSDLPublish.h"
#include "publish/WsdlDocument.h"
#include "service/InquireV1.h"
#include "service/NorvoTransferIntf.h"
#include "service/WSDLPublishIntf.h"
#include "xml/XmlDocument.h"
#include "xml/XmlParser.h"

using namespace norvo;
using namespace norvo::publishtest;

namespace {

// Registration comes before the lookup, so tests that use this function need no setup of their
// own. The returned reference is to the entry the registry's lookup points to, not to a copy.
const TIntfEntry& Entry(const TIntfMetaData& info) {
  EnsureRegistered();
  const TIntfEntry* e = InvRegistry().FindInterface(info);
  EXPECT_NE(e, nullptr);
  return *e;
}

// The document of INorvoTransfer with the placeholder namespace, up to its service.
const char kTransferHead[] = R"(<?xml version="1.0" encoding="utf-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:xs="http://www.w3.org/2001/XMLSchema" name="INorvoTransferservice" targetNamespace="http://tempuri.org/" xmlns:tns="http://tempuri.org/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/" xmlns:mime="http://schemas.xmlsoap.org/wsdl/mime/" xmlns:ns1="urn:NorvoTransferIntf">
  <types>
    <xs:schema targetNamespace="urn:NorvoTransferIntf" xmlns="urn:NorvoTransferIntf">
      <xs:complexType name="TDinRemoteFileArray">
        <xs:complexContent>
          <xs:restriction base="soapenc:Array">
            <xs:sequence/>
            <xs:attribute ref="soapenc:arrayType" n1:arrayType="ns1:TRemoteFile[]" xmlns:n1="http://schemas.xmlsoap.org/wsdl/"/>
          </xs:restriction>
        </xs:complexContent>
      </xs:complexType>
      <xs:complexType name="TRemoteFile">
        <xs:sequence>
          <xs:element name="Name" type="xs:string"/>
          <xs:element name="Size" type="xs:int"/>
          <xs:element name="Modified" type="xs:dateTime"/>
        </xs:sequence>
      </xs:complexType>
    </xs:schema>
  </types>
  <message name="AvailableFiles0Request">
    <part name="Folder" type="xs:string"/>
  </message>
  <message name="AvailableFiles0Response">
    <part name="return" type="ns1:TDinRemoteFileArray"/>
  </message>
  <message name="Download1Request">
    <part name="Arq" type="xs:string"/>
  </message>
  <message name="Download1Response">
    <part name="return" type="xs:base64Binary"/>
  </message>
  <message name="Upload2Request">
    <part name="Arq" type="xs:string"/>
    <part name="Data" type="xs:base64Binary"/>
  </message>
  <message name="Upload2Response"/>
  <portType name="INorvoTransfer">
    <operation name="AvailableFiles">
      <input message="tns:AvailableFiles0Request"/>
      <output message="tns:AvailableFiles0Response"/>
    </operation>
    <operation name="Download">
      <input message="tns:Download1Request"/>
      <output message="tns:Download1Response"/>
    </operation>
    <operation name="Upload">
      <input message="tns:Upload2Request"/>
      <output message="tns:Upload2Response"/>
    </operation>
  </portType>
  <binding name="INorvoTransferbinding" type="tns:INorvoTransfer">
    <soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="AvailableFiles">
      <soap:operation soapAction="urn:NorvoTransferIntf-INorvoTransfer#AvailableFiles" style="rpc"/>
      <input message="tns:AvailableFiles0Request">
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="urn:NorvoTransferIntf-INorvoTransfer"/>
      </input>
      <output message="tns:AvailableFiles0Response">
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="urn:NorvoTransferIntf-INorvoTransfer"/>
      </output>
    </operation>
    <operation name="Download">
      <soap:operation soapAction="urn:NorvoTransferIntf-INorvoTransfer#Download" style="rpc"/>
      <input message="tns:Download1Request">
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="urn:NorvoTransferIntf-INorvoTransfer"/>
      </input>
      <output message="tns:Download1Response">
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="urn:NorvoTransferIntf-INorvoTransfer"/>
      </output>
    </operation>
    <operation name="Upload">
      <soap:operation soapAction="urn:NorvoTransferIntf-INorvoTransfer#Upload" style="rpc"/>
      <input message="tns:Upload2Request">
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="urn:NorvoTransferIntf-INorvoTransfer"/>
      </input>
      <output message="tns:Upload2Response">
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="urn:NorvoTransferIntf-INorvoTransfer"/>
      </output>
    </operation>
  </binding>
)";

// Joins the shared head with a service element and the closing tag, then converts the line ends of
// the whole. The service text must bring its own indentation of two spaces and its final line
// break, since nothing is added between the parts.
std::string TransferDocument(std::string_view service) {
  return CrLf(std::string(kTransferHead) + std::string(service) + "</definitions>\n");
}

}  // namespace

// The whole text is compared, so order, indentation, attribute order and line ends count as well.
// Message names carry the method's position: Upload is the third method, hence "Upload2Request"
// and "Upload2Response". It has no result, so its response message is an empty element, while the
// other two have a part named "return".
TEST(WsdlDocument, TransferInterfaceIsCompleteAndExact) {
  const std::string text =
      BuildWsdlDocument(Entry(INorvoTransfer::MetaData()), kPlaceholderTargetNamespace,
                        {{"INorvoTransferPort", std::string(kBase) + "/soap/INorvoTransfer"}});
  EXPECT_EQ(text, TransferDocument(R"(  <service name="INorvoTransferservice">
    <port name="INorvoTransferPort" binding="tns:INorvoTransferbinding">
      <soap:address location="http://localhost/cgi-bin/NorvoTransferWS/soap/INorvoTransfer"/>
    </port>
  </service>
)"));
}

TEST(WsdlDocument, PortTables) {
  struct Case {
    const char* name;
    TWsdlPortTable ports;
    const char* service;
  };
  // Ports keep the order of the table, and each refers to the same binding. An empty table still
  // gives a service element, closed in itself. The "&" in the second address becomes "&amp;" in
  // the document.
  const Case cases[] = {
      {"empty table: a service without children", {}, "  <service name=\"INorvoTransferservice\"/>\n"},
      {"two ports in table order",
       {{"Main", "http://x/y"}, {"Backup", "https://b:8443/s?a=1&b=2"}},
       R"(  <service name="INorvoTransferservice">
    <port name="Main" binding="tns:INorvoTransferbinding">
      <soap:address location="http://x/y"/>
    </port>
    <port name="Backup" binding="tns:INorvoTransferbinding">
      <soap:address location="https://b:8443/s?a=1&amp;b=2"/>
    </port>
  </service>
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The head is the same in both cases, so a port table that changed anything outside the
    // service element would fail here.
    EXPECT_EQ(BuildWsdlDocument(Entry(INorvoTransfer::MetaData()), kPlaceholderTargetNamespace, c.ports),
              TransferDocument(c.service));
  }
}

TEST(WsdlDocument, EveryRegisteredInterfaceIsWellFormed) {
  EnsureRegistered();
  for (const TIntfEntry& e : InvRegistry().Interfaces()) {
    // The empty string is the run without a target namespace; the two runs take different paths
    // for prefixes and declarations.
    for (const std::string& ns : {std::string(kPlaceholderTargetNamespace), std::string()}) {
      const std::string name(e.name);
      SCOPED_TRACE(name + " with target namespace '" + ns + "'");
      const std::string text = BuildWsdlDocument(e, ns, {{name + "Port", "http://h/soap/" + name}});
      std::unique_ptr<XmlDocument> doc;
      // The assignment is inside the assertion, so a parse error is reported with the interface's
      // name and ends the test before the empty pointer is used.
      ASSERT_NO_THROW(doc = ParseXml(text, XmlDocumentOptions::Wsdl()));
      const XmlElement& root = *doc->DocumentElement();
      EXPECT_EQ(root.LocalName(), "definitions");
      EXPECT_EQ(root.NamespaceURI(), "http://schemas.xmlsoap.org/wsdl/");
      // One request and one response message per method, a port type, binding, service.
      size_t messages = 0;
      // The comparison adds 1 for a message element and 0 for another child. An interface with
      // three methods, such as INorvoTransfer, must give six.
      for (const XmlElement* c : root.ChildElements()) messages += c->LocalName() == "message";
      EXPECT_EQ(messages, 2 * e.info->methods.size());
      // No namespace is ever declared with an empty URI.
      for (const XmlAttribute& a : root.Attributes())
        if (a.IsNamespaceDeclaration()) {
          // Namespaces in XML 1.0 does not allow a prefix to be bound to an empty URI. A "tns"
          // declaration written for an empty target namespace would be such a case.
          EXPECT_NE(a.value, "") << a.name;
        }
    }
  }
}

TEST(WsdlDocument, PublisherInterfaceDescribesItsStringArray) {
  // No ports are passed because the pieces looked for lie in the types, messages and binding.
  const std::string text = BuildWsdlDocument(Entry(IWSDLPublish::MetaData()),
                                             kPlaceholderTargetNamespace, {});
  // The pieces are searched one by one, so their order in the document is not checked. The soap
  // action of this interface ends with the interface name and has no "#" and method name behind
  // it, unlike the actions of INorvoTransfer. Its body namespace is the plain URI, without the
  // interface name. Strings need no schema type of their own, so the array refers to
  // "xs:string[]".
  for (const char* piece : {
           " xmlns:ns1=\"http://www.norvotransfer.net/namespaces/Types\">",
           "<xs:schema targetNamespace=\"http://www.norvotransfer.net/namespaces/Types\" "
           "xmlns=\"http://www.norvotransfer.net/namespaces/Types\">",
           "<xs:complexType name=\"TWideStringDynArray\">",
           "n1:arrayType=\"xs:string[]\"",
           "<message name=\"GetPortTypeList0Request\"/>",
           "<part name=\"return\" type=\"ns1:TWideStringDynArray\"/>",
           "<part name=\"PortType\" type=\"xs:string\"/>",
           "<message name=\"GetXSDForTypeSystem3Response\">",
           "soapAction=\"http://www.norvotransfer.net/namespaces/Types-IWSDLPublish\"",
           "namespace=\"http://www.norvotransfer.net/namespaces/Types\"",
       })
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

TEST(WsdlDocument, InquiryInterfaceHasEmptyActionsAndOneSchema) {
  const std::string text = BuildWsdlDocument(Entry(InquireSoapMetaData()), kPlaceholderTargetNamespace, {});
  std::unique_ptr<XmlDocument> doc = ParseXml(text, XmlDocumentOptions::Wsdl());
  // The element belongs to the parsed document, so the document has to stay alive while it is
  // used.
  const XmlElement* types = doc->DocumentElement()->FirstChildElement();
  ASSERT_EQ(types->LocalName(), "types");
  // One schema must hold the definitions of this interface; the list, its member and the array
  // checked below all refer to each other through the single prefix "ns1".
  EXPECT_EQ(types->ChildElements().size(), 1u);
  // An empty soap action is still written as an attribute and not left out.
  EXPECT_NE(text.find("<soap:operation soapAction=\"\" style=\"rpc\"/>"), std::string::npos);
  EXPECT_NE(text.find("<xs:complexType name=\"businessList\">"), std::string::npos);
  EXPECT_NE(text.find("<xs:element name=\"businessInfos\" type=\"ns1:businessInfos\"/>"), std::string::npos);
  EXPECT_NE(text.find("n1:arrayType=\"ns1:businessInfo[]\""), std::string::npos);
}

TEST(WsdlDocument, WithoutTargetNamespaceReferencesAreUnprefixed) {
  // With an empty target namespace, the attribute, the "tns" declaration and the prefix on
  // references all have to go together. A prefix left on a reference would have no declaration.
  const std::string text = BuildWsdlDocument(Entry(INorvoTransfer::MetaData()), "", {});
  std::unique_ptr<XmlDocument> doc;
  ASSERT_NO_THROW(doc = ParseXml(text, XmlDocumentOptions::Wsdl()));
  EXPECT_EQ(doc->DocumentElement()->FindAttribute("targetNamespace"), nullptr);
  EXPECT_EQ(text.find("xmlns:tns"), std::string::npos);
  // The search for the declaration above doesn't cover this one: a declaration contains "tns=",
  // whereas a reference contains "tns:".
  EXPECT_EQ(text.find("tns:"), std::string::npos);
  // The two attributes stand side by side, so nothing is written where the target namespace and
  // its prefix would otherwise be.
  EXPECT_NE(text.find("name=\"INorvoTransferservice\" xmlns:soap="), std::string::npos);
  EXPECT_NE(text.find("<input message=\"AvailableFiles0Request\"/>"), std::string::npos);
  EXPECT_NE(text.find("<binding name=\"INorvoTransferbinding\" type=\"INorvoTransfer\">"), std::string::npos);
  // The types keep their generated prefix.
  EXPECT_NE(text.find("xmlns:ns1=\"urn:NorvoTransferIntf\""), std::string::npos);
}

TEST(WsdlDocument, PortTypeLookupIgnoresCase) {
  EnsureRegistered();
  TWSDLPublish publisher;
  publisher.SetTargetNamespace(kPlaceholderTargetNamespace);
  // The complete texts are equal, so the document takes its names from the registered interface
  // and not from the spelling of the request.
  EXPECT_EQ(publisher.GetWSDLForPortType("inorvotransfer"), publisher.GetWSDLForPortType("INorvoTransfer"));
  // An unknown port type gives an empty text and no exception, so callers have to test for it.
  EXPECT_EQ(publisher.GetWSDLForPortType("IUnknownThing"), "");
  EXPECT_NE(publisher.GetWSDLForPortType("INQUIRESOAP"), "");  // no implementing class, still found
}

TEST(WsdlDocument, HookAnswersFirst) {
  EnsureRegistered();
  TWSDLPublish publisher;
  // The return value decides: true means that the text set by the hook is the answer, false passes
  // the request on to the registered interfaces. The hook can thus answer for a name that is not
  // registered, such as "IMine".
  publisher.SetWSDLHook([](const std::string& portType, std::string& wsdl) {
    if (portType != "IMine") return false;
    wsdl = "<mine/>";
    return true;
  });
  EXPECT_EQ(publisher.GetWSDLForPortType("IMine"), "<mine/>");
  EXPECT_NE(publisher.GetWSDLForPortType("INorvoTransfer").find("<definitions"), std::string::npos);
}

namespace {

// `text` without the "message" attributes of the binding's input and output elements;
// how many were removed goes to `removed`.
std::string WithoutBindingMessages(const std::string& text, int& removed) {
  const size_t binding = text.find("<binding ");
  if (binding == std::string::npos) return text;
  std::string out = text.substr(0, binding);
  // The first group keeps the element's start and the rest of the match is dropped: <input
  // message="tns:Upload2Request"> becomes <input>. The value is matched up to its closing quote,
  // so later attributes or elements are not swallowed.
  const std::regex attribute(R"((<(input|output)) message="[^"]*")");
  const std::string rest = text.substr(binding);
  // The distance between the first match and the end iterator is the number of matches. They are
  // counted in the untouched text, before the replacement.
  removed = static_cast<int>(std::distance(
      std::sregex_iterator(rest.begin(), rest.end(), attribute), std::sregex_iterator()));
  return out + std::regex_replace(rest, attribute, "$1");
}

}  // namespace

// The strict form leaves out the binding's six "message" attributes (two per operation)
// and nothing else, for every registered interface, with and without a target namespace;
// the port type keeps its own.
TEST(WsdlDocument, StrictFormLeavesOutOnlyTheBindingMessages) {
  EnsureRegistered();
  const TWsdlPortTable ports = {{"P", "http://x/soap"}};
  for (const TIntfEntry& e : InvRegistry().Interfaces())
    for (const std::string& ns : {std::string(kPlaceholderTargetNamespace), std::string()}) {
      SCOPED_TRACE(std::string(e.name) + " '" + ns + "'");
      const std::string plain = BuildWsdlDocument(e, ns, ports);
      // Leaving out the form must mean the same as naming the default one.
      EXPECT_EQ(plain, BuildWsdlDocument(e, ns, ports, TWsdlForm::wfDefault));
      // Starts at zero so that a document without a binding fails the count below.
      int removed = 0;
      EXPECT_EQ(BuildWsdlDocument(e, ns, ports, TWsdlForm::wfStrict),
                WithoutBindingMessages(plain, removed));
      // The comparison of the texts is not enough: if the default form had lost these attributes
      // too, nothing would be removed and both texts would still be equal. For three methods the
      // count must be six.
      EXPECT_EQ(removed, 2 * static_cast<int>(e.info->methods.size()));
    }
}
