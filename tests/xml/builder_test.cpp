// Building documents: prefix choice, generated prefixes, declarations and attribute order.
#include <gtest/gtest.h>

#include "xml/XmlDocument.h"
#include "xml/XmlWriter.h"

namespace norvo {
namespace {

// Builds small trees through XmlDocument and XmlElement and checks which prefix each namespace URI
// gets and which element carries its declaration. CreateDocumentElement comes first; the elements
// are then added beneath the reference it returns. Prefix searches go from the element asked up
// through its ancestors, so the order of calls matters: a URI bound earlier in scope reuses its
// prefix, while an unbound one makes AddElementNS or QualifyName generate and declare one. The
// checks read the serialized text or the names, attributes and lookups of the live tree.
constexpr const char* kEnv = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEnc = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kIntf = "urn:NorvoTransferIntf-INorvoTransfer";
// Begins like kIntf but is a URI of its own, so a response that uses both needs two generated
// prefixes.
constexpr const char* kTypes = "urn:NorvoTransferIntf";

// The envelope every response starts from.
XmlElement& NewEnvelope(XmlDocument& doc) {
  XmlElement& env = doc.CreateDocumentElement("SOAP-ENV:Envelope", kEnv);
  // Creating the element already declared its prefix, so this sets that attribute again and adds
  // no second one. The order of these calls is the order in the serialized text, which
  // DownloadResponseShape compares whole.
  env.SetAttribute("xmlns:SOAP-ENV", kEnv);
  env.SetAttribute("xmlns:xsd", kXsd);
  env.SetAttribute("xmlns:xsi", kXsi);
  env.SetAttribute("xmlns:SOAP-ENC", kEnc);
  return env;
}

TEST(XmlBuilder, DownloadResponseShape) {
  XmlDocument doc;
  XmlElement& body = NewEnvelope(doc).AddElementNS("Body", kEnv);
  body.SetAttributeNS("encodingStyle", kEnv, kEnc);
  // Nothing in scope binds kIntf, so NS1 is generated and declared on this element.
  XmlElement& response = body.AddElementNS("DownloadResponse", kIntf);
  XmlElement& ret = response.AddElement("return");
  // The envelope already binds kXsd, so QualifyName returns "xsd:base64Binary" and leaves the
  // response element without a further declaration.
  ret.SetAttributeNS("type", kXsi, response.QualifyName(kXsd, "base64Binary"));
  ret.SetText("YWJj");
  EXPECT_EQ(SerializeXml(doc),
            std::string("<?xml version=\"1.0\"?>") +
                "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnv + "\" xmlns:xsd=\"" + kXsd +
                "\" xmlns:xsi=\"" + kXsi + "\" xmlns:SOAP-ENC=\"" + kEnc + "\">" +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"" + kEnc + "\">" +
                "<NS1:DownloadResponse xmlns:NS1=\"" + kIntf + "\">" +
                "<return xsi:type=\"xsd:base64Binary\">YWJj</return>" +
                "</NS1:DownloadResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(XmlBuilder, AvailableFilesResponseDeclaresTypesPrefixOnResponseElement) {
  XmlDocument doc;
  XmlElement& response = NewEnvelope(doc).AddElementNS("Body", kEnv).AddElementNS(
      "AvailableFilesResponse", kIntf);
  XmlElement& ret = response.AddElement("return");
  ret.SetAttributeNS("type", kXsi, response.QualifyName(kEnc, "Array"));
  // Asked of the response, not of `ret`: kTypes is unbound, so NS2 is declared there, where the
  // sibling TRemoteFile below can see it too. Declared on `ret`, it would be out of that sibling's
  // scope.
  ret.SetAttributeNS("arrayType", kEnc, response.QualifyName(kTypes, "TRemoteFile") + "[1]");
  ret.AddElement("item").SetAttribute("href", "#1");
  XmlElement& multiRef = response.AddElementNS("TRemoteFile", kTypes);
  multiRef.SetAttribute("id", "1");
  multiRef.SetAttributeNS("type", kXsi, response.QualifyName(kTypes, "TRemoteFile"));

  EXPECT_EQ(response.QualifiedName(), "NS1:AvailableFilesResponse");
  ASSERT_EQ(response.Attributes().size(), 2u);
  // Attribute order follows the calls: NS1 came with the element's creation, NS2 with the later
  // QualifyName.
  EXPECT_EQ(response.Attributes()[0].name, "xmlns:NS1");
  EXPECT_EQ(response.Attributes()[1].name, "xmlns:NS2");
  EXPECT_EQ(response.Attributes()[1].value, kTypes);
  EXPECT_EQ(ret.FindAttribute("xsi:type")->value, "SOAP-ENC:Array");
  EXPECT_EQ(ret.FindAttribute("SOAP-ENC:arrayType")->value, "NS2:TRemoteFile[1]");
  EXPECT_EQ(multiRef.QualifiedName(), "NS2:TRemoteFile");
  EXPECT_TRUE(multiRef.FindAttribute("xmlns:NS2") == nullptr);
  EXPECT_EQ(multiRef.FindAttribute("xsi:type")->value, "NS2:TRemoteFile");
}

TEST(XmlBuilder, NamespaceUrisMatchWithoutRegardToCase) {
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("a:root", "urn:Foo:Bar");
  // XML namespaces compare URIs character by character; here a difference in case alone still
  // reuses "a" instead of generating a prefix.
  EXPECT_EQ(root.AddElementNS("child", "URN:foo:bar").QualifiedName(), "a:child");
  std::string prefix;
  EXPECT_TRUE(root.LookupPrefix("urn:FOO:bar", prefix));
  EXPECT_EQ(prefix, "a");
}

TEST(XmlBuilder, PrefixLookupsFollowLaterDeclarations) {
  // Lookups are remembered per declaring element; each change below must be seen by the
  // next lookup from the same deep element.
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("root");
  root.DeclareNamespace("a", "urn:x");
  XmlElement& middle = root.AddElement("middle");
  XmlElement& leaf = middle.AddElement("leaf");
  std::string prefix;
  const auto lookup = [&](std::string_view uri) {
    prefix.clear();
    return leaf.LookupPrefix(uri, prefix) ? prefix : std::string("(none)");
  };
  EXPECT_EQ(lookup("urn:x"), "a");
  // A miss is looked up before the declaration is added, so a remembered "(none)" has to give way
  // as well.
  EXPECT_EQ(lookup("urn:y"), "(none)");
  middle.DeclareNamespace("b", "urn:y");  // a new declaring scope between
  EXPECT_EQ(lookup("urn:y"), "b");
  EXPECT_EQ(lookup("urn:x"), "a");
  middle.DeclareNamespace("a", "urn:z");  // hides the root's "a"
  // The root still binds "a" to urn:x, but from the leaf "a" now means urn:z, so it can't be
  // offered for urn:x.
  EXPECT_EQ(lookup("urn:x"), "(none)");
  root.SetAttribute("xmlns:c", "urn:x");  // another prefix for it, on an ancestor
  EXPECT_EQ(lookup("urn:x"), "c");
  EXPECT_EQ(lookup("urn:y"), "b");
  // The number of declarations stays the same here, so noticing only added ones would leave urn:y
  // answering "b".
  middle.SetAttribute("xmlns:b", "urn:w");  // a declaration's value changed in place
  EXPECT_EQ(lookup("urn:y"), "(none)");
  EXPECT_EQ(lookup("urn:w"), "b");
  EXPECT_EQ(leaf.AddElementNS("deep", "urn:w").QualifiedName(), "b:deep");
}

TEST(XmlBuilder, GeneratedPrefixSkipsPrefixesBoundInScope) {
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("root");
  root.DeclareNamespace("NS1", "urn:taken");
  // NS1 is bound to another URI in scope; generating it again would hide that binding, so the
  // number moves on to 2.
  XmlElement& first = root.AddElementNS("first", "urn:new");
  EXPECT_EQ(first.QualifiedName(), "NS2:first");
  // The counter belongs to the document: the next one goes on from there.
  XmlElement& second = root.AddElementNS("second", "urn:newer");
  EXPECT_EQ(second.QualifiedName(), "NS3:second");
  // Declared on the element itself, so a sibling in the same namespace generates again.
  EXPECT_EQ(root.AddElementNS("third", "urn:new").QualifiedName(), "NS4:third");
  // A child of `first` finds its declaration.
  EXPECT_EQ(first.AddElementNS("inner", "urn:new").QualifiedName(), "NS2:inner");
}

TEST(XmlBuilder, ShadowedDeclarationIsNotUsed) {
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("p:root", "urn:x");
  XmlElement& mid = root.AddElementQualified("p:mid", "urn:y");
  EXPECT_EQ(mid.Attributes().size(), 1u);  // declared itself: p was bound elsewhere
  // The only prefix for urn:x is "p", which `mid` rebinds to urn:y. Writing "p:leaf" would put the
  // element in the wrong namespace, so a new prefix is generated.
  XmlElement& leaf = mid.AddElementNS("leaf", "urn:x");
  EXPECT_EQ(leaf.QualifiedName(), "NS1:leaf");
  EXPECT_EQ(leaf.LookupNamespaceURI("p"), "urn:y");
  EXPECT_EQ(root.LookupNamespaceURI("p"), "urn:x");
}

TEST(XmlBuilder, QualifiedValueDeclaresOnTheElementAsked) {
  XmlDocument doc(XmlDocumentOptions::Wsdl());
  XmlElement& root = doc.CreateDocumentElement("definitions", "http://schemas.xmlsoap.org/wsdl/");
  root.SetAttribute("xmlns", "http://schemas.xmlsoap.org/wsdl/");
  root.SetAttribute("xmlns:xs", kXsd);
  root.SetAttribute("name", "INorvoTransferservice");
  XmlElement& part = root.AddElementNS("message", "http://schemas.xmlsoap.org/wsdl/")
                         .AddElementNS("part", "http://schemas.xmlsoap.org/wsdl/");
  EXPECT_EQ(part.QualifiedName(), "part");  // default namespace in scope
  // With the Wsdl options the generated prefix is lower case: ns1, not NS1.
  EXPECT_EQ(root.QualifyName(kTypes, "TRemoteFile"), "ns1:TRemoteFile");
  EXPECT_EQ(root.QualifyName(kXsd, "string"), "xs:string");
  // xmlns, xmlns:xs, name and the generated xmlns:ns1; qualifying with kXsd added nothing, as xs
  // was bound.
  ASSERT_EQ(root.Attributes().size(), 4u);
  EXPECT_EQ(root.Attributes()[0].name, "xmlns");  // kept its place when set again
  EXPECT_EQ(root.Attributes()[3].name, "xmlns:ns1");
  EXPECT_EQ(part.AddElementNS("x", kTypes).QualifiedName(), "ns1:x");
}

TEST(XmlBuilder, ElementWithoutNamespaceUndeclaresDefault) {
  XmlDocument doc;
  XmlElement& root = doc.CreateDocumentElement("root", "urn:d");
  // Without xmlns="" the unprefixed child would be read back as a member of urn:d.
  XmlElement& plain = root.AddElement("plain");
  ASSERT_EQ(plain.Attributes().size(), 1u);
  EXPECT_EQ(plain.Attributes()[0].name, "xmlns");
  EXPECT_EQ(plain.Attributes()[0].value, "");
  // Without a default namespace in scope nothing is added.
  XmlDocument other;
  EXPECT_TRUE(other.CreateDocumentElement("root").AddElement("plain").Attributes().empty());
}

TEST(XmlBuilder, AttributesKeepOrderAndPlaceWhenReplaced) {
  XmlDocument doc;
  XmlElement& e = doc.CreateDocumentElement("e");
  e.SetAttribute("b", "1");
  e.SetAttribute("a", "2");
  e.SetAttribute("b", "3");
  ASSERT_EQ(e.Attributes().size(), 2u);
  EXPECT_EQ(e.Attributes()[0].name, "b");
  EXPECT_EQ(e.Attributes()[0].value, "3");
  EXPECT_EQ(e.Attributes()[1].name, "a");
}

TEST(XmlBuilder, PrefixedAttributeResolvesItsNamespace) {
  XmlDocument doc;
  XmlElement& e = doc.CreateDocumentElement("SOAP-ENV:Envelope", kEnv);
  e.SetAttribute("SOAP-ENV:encodingStyle", kEnc);
  EXPECT_EQ(e.FindAttributeNS(kEnv, "encodingStyle")->value, kEnc);
  // No attribute has this exact name, so the match comes from the local name after the prefix.
  EXPECT_EQ(e.FindAttributeByNameOrLocalName("encodingStyle")->name, "SOAP-ENV:encodingStyle");
  // The xml prefix is bound by the namespaces standard and needs no declaration.
  EXPECT_EQ(e.LookupNamespaceURI("xml"), "http://www.w3.org/XML/1998/namespace");
  EXPECT_FALSE(e.IsPrefixBound("nope"));
}

TEST(XmlBuilder, SetTextReplacesChildren) {
  XmlDocument doc;
  XmlElement& e = doc.CreateDocumentElement("e");
  e.AddElement("x");
  e.SetText("value");
  ASSERT_EQ(e.ChildCount(), 1u);
  EXPECT_EQ(e.Child(0).AsTextNode()->Data(), "value");
  // Empty text leaves no node at all, rather than a text node with empty data.
  e.SetText("");
  EXPECT_EQ(e.ChildCount(), 0u);
}

}  // namespace
}  // namespace norvo
