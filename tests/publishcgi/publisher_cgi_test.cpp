// The publisher through the real executable: pages, WS-Inspection, WSDL paths, the
// administration file beside the program, and IWSDLPublish called over SOAP.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "cgi/CgiRun.h"
#include "publish/ExpectedPages.h"
#include "support/TempFolder.h"
#include "xml/XmlParser.h"

using namespace norvo;
using namespace norvo::cgitest;

namespace {

// The base the program is expected to build from the request's host, port and script name. Port 80
// doesn't appear in it, as the inspection test shows.
const std::string kBase = "http://localhost/cgi-bin/NorvoTransferWS";

// Checks what every GET here has in common: exit code 0, nothing on standard error and a
// well-framed answer. These are EXPECT checks, so the answer is still returned and the caller's
// own checks run too.
CgiAnswer Get(const std::string& path, const CgiEnv& extra = {}, const CgiOptions& options = {}) {
  const CgiResult r = RunCgi(CgiRequestEnv("GET", path, extra), "", options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  CgiAnswer a = ParseCgiOutput(r.out);
  EXPECT_TRUE(a.framed);
  // An empty answer carries no Content-Length at all, which WsdlPaths checks, so the header is
  // compared only when there is a body.
  if (!a.body.empty()) {
    EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
  }
  return a;
}

// With position 0, rfind can match only at the very start, so it doesn't search the rest of a long
// page.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The text of every element below the first Body child's "return" element.
std::vector<std::string> ReturnTexts(const std::string& envelope) {
  std::unique_ptr<XmlDocument> doc = ParseXml(envelope);
  const XmlElement* body = doc->DocumentElement()->FirstChildElement();
  const XmlElement* response = body->FirstChildElement();
  const XmlElement* ret = response->FirstChildElement();
  EXPECT_EQ(ret->LocalName(), "return");
  std::vector<std::string> out;
  // Joins the direct text nodes, since an element's text may be split over several. Text inside
  // nested elements is left out.
  const auto text = [](const XmlElement& e) {
    std::string t;
    for (const auto& c : e.Children())
      if (c->IsText()) t += c->AsTextNode()->Data();
    return t;
  };
  // A return without child elements counts as a single value and gives one text, which may be
  // empty; otherwise there is one text per item. An array without items would therefore also come
  // back as one empty text.
  if (ret->ChildElements().empty()) return {text(*ret)};
  for (const XmlElement* item : ret->ChildElements()) out.push_back(text(*item));
  return out;
}

// The call is inserted as it stands, so it must be well-formed XML that declares its own prefixes.
std::string Envelope(const std::string& call) {
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
         call + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

CgiAnswer PostSoap(const std::string& path, const std::string& action, const std::string& call,
                   const CgiOptions& options = {}) {
  const std::string body = Envelope(call);
  // CONTENT_LENGTH counts the bytes of the finished envelope, so the body has to be built first.
  // HTTP_SOAPACTION is the form in which CGI hands over the SOAPAction header.
  const CgiResult r = RunCgi(CgiRequestEnv("POST", path,
                                           {{"CONTENT_LENGTH", std::to_string(body.size())},
                                            {"CONTENT_TYPE", "text/xml"},
                                            {"HTTP_SOAPACTION", action}}),
                             body, options);
  EXPECT_EQ(r.exitCode, 0);
  return ParseCgiOutput(r.out);
}

const char kPublisherNs[] = "http://www.norvotransfer.net/namespaces/Types";

}  // namespace

TEST(PublisherCgi, ServiceInformationPage) {
  // A GET falls back to the information page for the root, for an unknown path and even for a SOAP
  // endpoint.
  for (const char* path : {"/", "/anything", "/soap/INorvoTransfer"}) {
    SCOPED_TRACE(path);
    const CgiAnswer a = Get(path);
    EXPECT_EQ(a.status, "200 OK");
    EXPECT_EQ(a.Header("Content-Type"), "text/html");
    // The program name is the executable's file name.
    EXPECT_TRUE(StartsWith(a.body, publishtest::ServiceInfoHeadText("NorvoTransferWS") +
                                       publishtest::TitleBandText("NorvoTransferWS", "Service Info Page") +
                                       "<br><table "));
    EXPECT_NE(a.body.find("<a href=\"" + kBase + "/inspection.wsil\">here</a>"), std::string::npos);
    EXPECT_NE(a.body.find("<a class=\"IntfName\" href=\"" + kBase + "?intf=INorvoTransfer\">"), std::string::npos);
    // The type list stays out of the page unless the query asks for it with types=1, which the
    // last request of this test does.
    EXPECT_EQ(a.body.find("Registered Types"), std::string::npos);
    // Together with the check of the beginning, this shows that the page is complete without
    // fixing every row of its tables.
    EXPECT_TRUE(a.body.ends_with("</table></body></html>"));
  }
  const CgiAnswer types = Get("/", {{"QUERY_STRING", "types=1"}});
  EXPECT_NE(types.body.find("<h3>Registered Types</h3>"), std::string::npos);
}

TEST(PublisherCgi, InspectionDocument) {
  for (const char* port : {"80", "8080"}) {
    SCOPED_TRACE(port);
    const std::string base = std::string("http://localhost") + (std::string(port) == "80" ? "" : ":8080") +
                             "/cgi-bin/NorvoTransferWS";
    // The second spelling shows that the path is matched without regard to case.
    for (const char* path : {"/inspection.wsil", "/Inspection.WSIL"}) {
      const CgiAnswer a = Get(path, {{"SERVER_PORT", port}});
      EXPECT_EQ(a.status, "200 OK");
      EXPECT_EQ(a.Header("Content-Type"), "text/xml");
      EXPECT_EQ(a.body, publishtest::CrLf(publishtest::WithBase(R"(<?xml version="1.0" encoding="utf-8"?>
<inspection xmlns="http://schemas.xmlsoap.org/ws/2001/10/inspection/">
  <service>
    <abstract/>
    <name>INorvoTransfer</name>
    <description referencedNamespace="http://schemas.xmlsoap.org/wsdl/" location="{B}/wsdl/INorvoTransfer"/>
  </service>
  <service>
    <abstract>Lists all the PortTypes published by this Service</abstract>
    <name>IWSDLPublish</name>
    <description referencedNamespace="http://schemas.xmlsoap.org/wsdl/" location="{B}/wsdl/IWSDLPublish"/>
  </service>
</inspection>
)", base)));
    }
  }
}

TEST(PublisherCgi, WsdlPaths) {
  const CgiAnswer listing = Get("/wsdl");
  EXPECT_EQ(listing.Header("Content-Type"), "text/html");
  EXPECT_TRUE(StartsWith(listing.body, publishtest::ListingHeadText("NorvoTransferWS")));
  EXPECT_NE(listing.body.find("<td class=\"TblRow\"><a href=\"" + kBase + "/wsdl/INorvoTransfer\">INorvoTransfer</a></td>\r\n"),
            std::string::npos);

  // The method makes no difference on a WSDL path. Even for HEAD the program writes the full
  // document.
  for (const char* method : {"GET", "POST", "HEAD"}) {
    SCOPED_TRACE(method);
    const CgiResult r = RunCgi(CgiRequestEnv(method, "/wsdl/INorvoTransfer"), "");
    const CgiAnswer wsdl = ParseCgiOutput(r.out);
    EXPECT_EQ(wsdl.status, "200 OK");
    EXPECT_EQ(wsdl.Header("Content-Type"), "text/xml");
    EXPECT_TRUE(StartsWith(wsdl.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<definitions "));
    EXPECT_NE(wsdl.body.find("<soap:address location=\"" + kBase + "/soap/INorvoTransfer\"/>"), std::string::npos);
    EXPECT_NO_THROW(ParseXml(wsdl.body));
  }

  // The name admin is refused with a real error status, unlike the unknown interface below.
  const CgiAnswer forbidden = Get("/wsdl/admin");
  EXPECT_EQ(forbidden.status, "403 Forbidden");
  EXPECT_EQ(forbidden.body,
            "<html><head></head><body><h1>Forbidden (403)</h1><P>Access Forbidden</P></body></html>\r\n");

  // An unknown interface is reported in the body alone: the status stays 200 OK, so a client can't
  // tell the error from the status.
  const CgiAnswer unknown = Get("/wsdl/IUnknownThing");
  EXPECT_EQ(unknown.status, "200 OK");
  EXPECT_EQ(unknown.body, "<html><head></head><body><h1>Error Encountered</h1><P>Interface IUnknownThing not "
                          "found</P></body></html>\r\n");

  // The first path merely begins like /wsdl and the second has one segment too many. Both give an
  // empty answer without content headers, neither the listing nor an error page.
  for (const char* path : {"/wsdlx", "/wsdl/a/b"}) {
    SCOPED_TRACE(path);
    const CgiAnswer empty = Get(path);
    EXPECT_EQ(empty.status, "200 OK");
    EXPECT_EQ(empty.body, "");
    EXPECT_FALSE(empty.HasHeader("Content-Type"));
    EXPECT_FALSE(empty.HasHeader("Content-Length"));
  }
}

TEST(PublisherCgi, ProgramNameAndAdministrationFileFollowTheExecutable) {
  const std::string dir = MakeTempFolder("norvo-publishcgi");
#ifdef _WIN32
  const std::string exe = dir + "/Svc.exe";
#else
  const std::string exe = dir + "/Svc.cgi";
#endif
  // The copy runs under another name, so the expectations below hold only if the program takes its
  // name from its own file. Without the extension that is Svc, which gives both the page title and
  // the file name Svc_WSDLADMIN.INI.
  std::filesystem::copy_file(NORVO_EXE, exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  // The section names the interface, the key becomes the port's name and the value its address.
  // The stream closes at the end of the statement, so the file is complete before the program
  // starts.
  std::ofstream(dir + "/Svc_WSDLADMIN.INI") << "[INorvoTransfer]\r\nMain = http://x/y\r\n";
  CgiOptions options;
  options.exe = exe;

  const CgiAnswer wsdl = Get("/wsdl/INorvoTransfer", {}, options);
  // The fragment runs on to the closing service tag, so Main has to be the last port of the
  // service.
  EXPECT_NE(wsdl.body.find("    <port name=\"Main\" binding=\"tns:INorvoTransferbinding\">\r\n"
                           "      <soap:address location=\"http://x/y\"/>\r\n    </port>\r\n  </service>"),
            std::string::npos)
      << wsdl.body;
  const CgiAnswer page = Get("/", {}, options);
  EXPECT_TRUE(StartsWith(page.body, publishtest::ServiceInfoHeadText("Svc")));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(PublisherCgi, PortTypeListOverSoap) {
  struct Case {
    const char* path;
    const char* action;
  };
  // The first case names the interface in the action, in quotes as SOAPAction is sent.
  const Case cases[] = {
      {"/soap/IWSDLPublish", "\"http://www.norvotransfer.net/namespaces/Types-IWSDLPublish\""},
      {"/soap/IWSDLPublish", ""},  // bound by the path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " action '" + c.action + "'");
    const CgiAnswer a = PostSoap(c.path, c.action,
                                 std::string("<NS1:GetPortTypeList xmlns:NS1=\"") + kPublisherNs + "\"/>");
    EXPECT_EQ(a.status, "200 OK");
    EXPECT_EQ(a.Header("Content-Type"), "text/xml");
    EXPECT_EQ(ReturnTexts(a.body), (std::vector<std::string>{"InquireSoap", "IWSDLPublish", "INorvoTransfer"}));
  }
}

TEST(PublisherCgi, WsdlForPortTypeOverSoap) {
  // Returns the single text of the answer, and an empty one if there was none, so that a failed
  // call doesn't index an empty vector.
  const auto call = [](const char* portType) {
    const CgiAnswer a = PostSoap("/soap/IWSDLPublish", "",
                                 std::string("<NS1:GetWSDLForPortType xmlns:NS1=\"") + kPublisherNs +
                                     "\"><PortType>" + portType + "</PortType></NS1:GetWSDLForPortType>");
    EXPECT_EQ(a.status, "200 OK");
    const std::vector<std::string> texts = ReturnTexts(a.body);
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? std::string() : texts[0];
  };
  // Port type names are matched without regard to case, while GetXSDForTypeSystem wants the exact
  // namespace.
  const std::string wsdl = call("inorvotransfer");
  EXPECT_EQ(wsdl, call("INorvoTransfer"));
  // Called over SOAP: no target namespace and no ports, still a well-formed document.
  std::unique_ptr<XmlDocument> doc;
  ASSERT_NO_THROW(doc = ParseXml(wsdl));
  EXPECT_EQ(doc->DocumentElement()->FindAttribute("targetNamespace"), nullptr);
  EXPECT_NE(wsdl.find("<service name=\"INorvoTransferservice\"/>"), std::string::npos);
  // With no target namespace there is nothing for a prefix to refer to, so the message is named
  // without one. The WSDL served by path writes tns: before such names.
  EXPECT_NE(wsdl.find("<input message=\"Download1Request\"/>"), std::string::npos);
  // An unknown port type gives an empty text with status 200, not a fault.
  EXPECT_EQ(call("IUnknownThing"), "");
}

// With StrictWsdl = 1 every WSDL the program writes, on the WSDL paths and through
// IWSDLPublish, lacks the "message" attributes of the binding's input and output and
// differs in nothing else; any other value, or the entry in another section, leaves the
// default bytes.
TEST(PublisherCgi, StrictWsdlSetting) {
  const TempFolder folder("norvo-publishcgi");
  CgiOptions options;
#ifdef _WIN32
  options.exe = folder / "NorvoTransferWS.exe";
#else
  options.exe = folder / "NorvoTransferWS";
#endif
  std::filesystem::copy_file(NORVO_EXE, options.exe);
  // Replaces the administration file, then asks for each of three interfaces twice, by path and
  // over SOAP. The result holds six texts in a fixed order, so two results can be compared index
  // by index. Each request runs the program anew, so it meets the file just written.
  const auto documents = [&](const std::string& admin) {
    std::ofstream(folder / "NorvoTransferWS_WSDLADMIN.INI") << admin;
    std::vector<std::string> texts;
    for (const char* name : {"INorvoTransfer", "IWSDLPublish", "InquireSoap"}) {
      texts.push_back(Get(std::string("/wsdl/") + name, {}, options).body);
      const CgiAnswer a = PostSoap("/soap/IWSDLPublish", "",
                                   std::string("<NS1:GetWSDLForPortType xmlns:NS1=\"") + kPublisherNs +
                                       "\"><PortType>" + name + "</PortType></NS1:GetWSDLForPortType>",
                                   options);
      const std::vector<std::string> returned = ReturnTexts(a.body);
      // The empty text keeps the later entries at their index when an answer holds nothing.
      texts.push_back(returned.empty() ? std::string() : returned[0]);
    }
    return texts;
  };
  // An empty administration file gives the default documents that all other settings are measured
  // against.
  const std::vector<std::string> plain = documents("");
  // Neither 0, an empty value nor the word true switches the setting on, and a 1 in another
  // section has no effect.
  for (const char* admin : {"[Service]\nStrictWsdl = 0\n", "[Service]\nStrictWsdl =\n",
                            "[Service]\nStrictWsdl = true\n", "[Other]\nStrictWsdl = 1\n"}) {
    SCOPED_TRACE(admin);
    EXPECT_EQ(documents(admin), plain);
  }
  // Section and key are in lower case and the lines end in CR LF here, so this also shows that
  // neither matters for finding the entry.
  const std::vector<std::string> strict = documents("[service]\r\nstrictwsdl = 1\r\n");
  // The loop below indexes both vectors with one counter, so the sizes have to agree before it
  // starts.
  ASSERT_EQ(strict.size(), plain.size());
  // The first group keeps the tag's opening, and the blank before the attribute lies outside it.
  // Replacing a match by that group turns <input message="X"/> into <input/>.
  const std::regex attribute(R"((<(input|output)) message="[^"]*")");
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    // The port type's operations have message attributes too, and those must stay. Only the text
    // from the binding on is therefore rewritten for the comparison.
    const size_t binding = plain[i].find("<binding ");
    ASSERT_NE(binding, std::string::npos) << plain[i];
    const std::string rest = plain[i].substr(binding);
    // Guards against an empty proof: without matches the replacement would change nothing.
    // INorvoTransfer alone has three operations with an input and an output each, which makes six.
    EXPECT_GE(std::distance(std::sregex_iterator(rest.begin(), rest.end(), attribute),
                            std::sregex_iterator()),
              6);
    EXPECT_EQ(strict[i], plain[i].substr(0, binding) + std::regex_replace(rest, attribute, "$1"));
  }
}
