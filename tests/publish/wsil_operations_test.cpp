// The WS-Inspection document and the operations of IWSDLPublish.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "publish/WsilDocument.h"
#include "publish/PublishTestSupport.h"
#include "publish/WSDLPublish.h"
#include "xml/XmlParser.h"

using namespace norvo;
using namespace norvo::publishtest;

// The whole text is compared, so indentation, line ends and the order of the services all count.
// An interface without a description gets an empty abstract element, as INorvoTransfer does here.
TEST(InspectionDocument, ExactText) {
  EnsureRegistered();
  EXPECT_EQ(BuildInspectionDocument("http://localhost:8080/cgi-bin/NorvoTransferWS"),
            CrLf(R"(<?xml version="1.0" encoding="utf-8"?>
<inspection xmlns="http://schemas.xmlsoap.org/ws/2001/10/inspection/">
  <service>
    <abstract/>
    <name>INorvoTransfer</name>
    <description referencedNamespace="http://schemas.xmlsoap.org/wsdl/" location="http://localhost:8080/cgi-bin/NorvoTransferWS/wsdl/INorvoTransfer"/>
  </service>
  <service>
    <abstract>Lists all the PortTypes published by this Service</abstract>
    <name>IWSDLPublish</name>
    <description referencedNamespace="http://schemas.xmlsoap.org/wsdl/" location="http://localhost:8080/cgi-bin/NorvoTransferWS/wsdl/IWSDLPublish"/>
  </service>
</inspection>
)"));
}

// The base holds a quote, angle brackets and an ampersand. Written raw into the location
// attribute, the quote would end the value and the rest would break the markup.
TEST(InspectionDocument, HostileBaseStaysWellFormed) {
  EnsureRegistered();
  const std::string text = BuildInspectionDocument("http://h\"><x>&y");
  std::unique_ptr<XmlDocument> doc;
  ASSERT_NO_THROW(doc = ParseXml(text));
  // Below the root, the first service has the children abstract, name and description in that
  // order, so index 2 is the description.
  const XmlElement* description = doc->DocumentElement()->FirstChildElement()->ChildElements().at(2);
  // Parsing undoes the escaping, so the value has to come back as the raw base followed by the
  // WSDL path.
  EXPECT_EQ(description->FindAttribute("location")->value, "http://h\"><x>&y/wsdl/INorvoTransfer");
}

TEST(PublisherOperations, PortTypeList) {
  EnsureRegistered();
  TWSDLPublish publisher;
  // Vectors compare by position, so the order is part of the expectation. It differs from the
  // inspection document, where INorvoTransfer comes before IWSDLPublish.
  EXPECT_EQ(publisher.GetPortTypeList(),
            (std::vector<std::string>{"InquireSoap", "IWSDLPublish", "INorvoTransfer"}));
}

TEST(PublisherOperations, TypeSystemsListHasEachNamespaceOnce) {
  EnsureRegistered();
  TWSDLPublish publisher;
  const std::vector<std::string> list = publisher.GetTypeSystemsList();
  // A set drops duplicates, so equal sizes mean that no namespace is listed twice.
  EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
  // This has to stop the test on failure, because front() of an empty vector is undefined.
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), "http://www.w3.org/2001/XMLSchema");
  for (const char* ns : {"urn:NorvoTransferIntf", "http://schemas.xmlsoap.org/soap/encoding/",
                         "http://www.norvotransfer.net/namespaces/Types", "urn:uddi-org:api"})
    EXPECT_NE(std::find(list.begin(), list.end(), ns), list.end()) << ns;
}

TEST(PublisherOperations, SchemaOfTypeSystem) {
  EnsureRegistered();
  TWSDLPublish publisher;
  // The last type registered in the contract's namespace is the array.
  EXPECT_EQ(publisher.GetXSDForTypeSystem("urn:NorvoTransferIntf"), CrLf(R"(<?xml version="1.0" encoding="utf-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:NorvoTransferIntf" xmlns="urn:NorvoTransferIntf" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/" xmlns:ns1="urn:NorvoTransferIntf">
  <xs:complexType name="TDinRemoteFileArray">
    <xs:complexContent>
      <xs:restriction base="soapenc:Array">
        <xs:sequence/>
        <xs:attribute ref="soapenc:arrayType" n1:arrayType="ns1:TRemoteFile[]" xmlns:n1="http://schemas.xmlsoap.org/wsdl/"/>
      </xs:restriction>
    </xs:complexContent>
  </xs:complexType>
</xs:schema>
)"));
  EXPECT_EQ(publisher.GetXSDForTypeSystem("urn:norvotransferintf"), "");  // exact match only
  // An unknown namespace gives an empty text and no exception.
  EXPECT_EQ(publisher.GetXSDForTypeSystem("urn:nothing"), "");
  // Every namespace of the registry gives a well-formed schema.
  for (const std::string& ns : publisher.GetTypeSystemsList()) {
    // Names the namespace in the failure message, since the loop checks many with the same line.
    SCOPED_TRACE(ns);
    EXPECT_NO_THROW(ParseXml(publisher.GetXSDForTypeSystem(ns)));
  }
}
