// The publisher's "wsdl*" paths: listing, WSDL documents with their port tables from the
// request or the administration file, refused and unknown paths, the error page; and
// the base URL of a request.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "publish/ExpectedPages.h"
#include "publish/PublishTestSupport.h"
#include "publish/WsdlDocument.h"
#include "service/NorvoTransferIntf.h"

using namespace norvo;
using namespace norvo::publishtest;

namespace {

// {B} stands for the base URL. ListingPage fills it in and converts the line ends, so the literal
// can be written with plain LF.
const char kListing[] = R"(<center><br>
<table border=1 cellspacing=1 cellpadding=2 >
<tr>
<td class="TblHdr">Port Type</td>
<td class="TblHdr">Namespace URI</td>
<td class="TblHdr">Documentation</td>
<td class="TblHdr">WSDL</td>
</tr>
<tr>
<td class="TblRow">INorvoTransfer</td>
<td class="TblRow">urn:NorvoTransferIntf-INorvoTransfer</td>
<td class="TblRow">&nbsp;</td>
<td class="TblRow"><a href="{B}/wsdl/INorvoTransfer">INorvoTransfer</a></td>
</tr>
<tr>
<td class="TblRow">IWSDLPublish</td>
<td class="TblRow">http://www.norvotransfer.net/namespaces/Types</td>
<td class="TblRow">Lists all the PortTypes published by this Service</td>
<td class="TblRow"><a href="{B}/wsdl/IWSDLPublish">IWSDLPublish</a></td>
</tr>
</table>
</center>
</body></html>
)";

// The base goes into the links as it is given. A test with special characters in the host or
// script name must therefore pass it already escaped for HTML.
std::string ListingPage(std::string_view base = kBase) {
  return ListingHeadText("NorvoTransferWS") + TitleBandText("NorvoTransferWS", "WebService Listing") +
         "\r\n" + WithBase(CrLf(kListing), base);
}

const char kForbidden[] =
    "<html><head></head><body><h1>Forbidden (403)</h1><P>Access Forbidden</P></body></html>\r\n";

// The name is inserted unchanged, so callers pass the escaped form when the requested name holds
// markup characters.
std::string NotFound(std::string_view name) {
  return "<html><head></head><body><h1>Error Encountered</h1><P>Interface " + std::string(name) +
         " not found</P></body></html>\r\n";
}

// The expected text comes from the same builder the publisher's answer is compared with. These
// tests therefore check which interface, namespace and ports reach the response, while the wording
// of the document is compared with a literal in the WSDL document tests. Registration has to come
// first, because the result of the lookup is dereferenced at once.
std::string TransferWsdl(const TWsdlPortTable& ports) {
  EnsureRegistered();
  return BuildWsdlDocument(*InvRegistry().FindInterface(INorvoTransfer::MetaData()),
                           kPlaceholderTargetNamespace, ports);
}

// Without an administration entry, the port is named after the interface plus "Port", and its
// address is the base URL plus "/soap/" and the interface name.
std::string DefaultTransferWsdl() {
  return TransferWsdl({{"INorvoTransferPort", std::string(kBase) + "/soap/INorvoTransfer"}});
}

struct Answer {
  int status;
  std::string contentType;
  std::string content;
};

class PublisherPaths : public PublisherTest {
protected:
  // Each call has its own exchange, and the results are returned by value because that exchange
  // ends with the call. The handler must return true for refused, unknown and unanswered paths
  // too, so a test tells them apart by status, type and content.
  Answer Get(const std::string& path, std::vector<TCGIEnvironment::TVariable> extra = {}) {
    Exchange x(path, std::move(extra));
    EXPECT_TRUE(Publisher().HandlePublisherRequest(x.request, x.response));
    return {x.response.StatusCode(), x.response.ContentType(), x.response.Content()};
  }
};

}  // namespace

TEST_F(PublisherPaths, Routes) {
  struct Case {
    const char* path;
    int status;
    const char* contentType;
    std::string content;
  };
  // A trailing slash changes nothing. The interface is found whatever the case of its name, but
  // the port name and address repeat the spelling of the request: "inorvotransfer" gives
  // "inorvotransferPort". An unknown name is reported in a page with status 200, whereas paths of
  // another shape, such as "/wsdl/a/b", leave type and content empty. The listing is requested
  // again after the refusals and must come out the same.
  const Case cases[] = {
      {"/wsdl", 200, "text/html", ListingPage()},
      {"/wsdl/", 200, "text/html", ListingPage()},
      {"/wsdl/INorvoTransfer", 200, "text/xml", DefaultTransferWsdl()},
      {"/wsdl/INorvoTransfer/", 200, "text/xml", DefaultTransferWsdl()},
      {"/wsdl/inorvotransfer", 200, "text/xml",
       TransferWsdl({{"inorvotransferPort", std::string(kBase) + "/soap/inorvotransfer"}})},
      {"/wsdl/admin", 403, "text/html", kForbidden},
      {"/wsdl/admin/", 403, "text/html", kForbidden},
      {"/wsdl/admin/INorvoTransfer", 403, "text/html", kForbidden},
      {"/wsdl/IUnknownThing", 200, "text/html", NotFound("IUnknownThing")},
      {"/wsdl/", 200, "text/html", ListingPage()},
      {"/wsdlx", 200, "", ""},
      {"/wsdl/a/b", 200, "", ""},
      {"/WSDL", 200, "", ""},  // the path's own words compare exactly
      {"/wsdl/Admin", 200, "text/html", NotFound("Admin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer a = Get(c.path);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.contentType, c.contentType);
    EXPECT_EQ(a.content, c.content);
  }
}

TEST_F(PublisherPaths, ListingLinksFollowThePath) {
  // The links of the listing hang below the path that asked for it.
  const Answer a = Get("/wsdl/x/wsdl");
  EXPECT_NE(a.content.find("<a href=\"" + std::string(kBase) + "/wsdl/x/wsdl/INorvoTransfer\">"),
            std::string::npos);
}

TEST_F(PublisherPaths, RequestTextIsEscaped) {
  // Both variables become part of the base URL, so their characters reach every link of the
  // listing.
  const std::vector<TCGIEnvironment::TVariable> hostile = {{"HTTP_HOST", "h\"><script>&x"},
                                                           {"SCRIPT_NAME", "/s<i>"}};
  const std::string base = "http://h&quot;&gt;&lt;script&gt;&amp;x/s&lt;i&gt;";
  EXPECT_EQ(Get("/wsdl", hostile).content, ListingPage(base));
  EXPECT_EQ(Get("/wsdl/<b>\"&x", hostile).content, NotFound("&lt;b&gt;&quot;&amp;x"));
  // In the WSDL document the writer escapes the address like any attribute value.
  const Answer wsdl = Get("/wsdl/INorvoTransfer", hostile);
  // This escaping differs from that of the HTML pages: the quote, "<" and "&" are replaced, but
  // ">" stays as it is. The expected text can't be shared with the listing's base above.
  EXPECT_NE(wsdl.content.find("location=\"http://h&quot;>&lt;script>&amp;x/s&lt;i>/soap/INorvoTransfer\""),
            std::string::npos);
}

TEST_F(PublisherPaths, AdministrationFilePorts) {
  struct Case {
    const char* name;
    const char* file;
    TWsdlPortTable ports;
  };
  const TWsdlPortTable fallback = {{"INorvoTransferPort", std::string(kBase) + "/soap/INorvoTransfer"}};
  // A missing section and an empty one mean different things. Without a section for the interface,
  // the port is derived from the request; with a section that has no entries, the service has no
  // port. Entries become ports in file order, name to port name and value to address, and the
  // value may itself contain an equals sign.
  const Case cases[] = {
      {"one entry, blanks around '='", "[INorvoTransfer]\r\nMain = http://x/y\r\n", {{"Main", "http://x/y"}}},
      {"two entries in file order, section name in other case",
       "; ports\n[inorvotransfer]\n  B=http://b/soap\nA =http://a/soap?x=1\n",
       {{"B", "http://b/soap"}, {"A", "http://a/soap?x=1"}}},
      {"other sections only", "[IWSDLPublish]\nP=http://p\n", fallback},
      {"empty section: no port at all", "[INorvoTransfer]\n[Other]\nO=http://o\n", {}},
      {"empty file", "", fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is replaced before each request, so ports remembered from an earlier case would
    // show up as a wrong document.
    WriteAdminFile(c.file);
    const Answer a = Get("/wsdl/INorvoTransfer");
    EXPECT_EQ(a.contentType, "text/xml");
    EXPECT_EQ(a.content, TransferWsdl(c.ports));
    // Only read, never rewritten.
    std::ifstream in(AdminFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.file);
  }
}

// Neither a request that falls back to the default port nor a refused administration request may
// leave a file behind.
TEST_F(PublisherPaths, NoAdministrationFileIsCreated) {
  Get("/wsdl/INorvoTransfer");
  Get("/wsdl/admin");
  EXPECT_FALSE(std::filesystem::exists(AdminFile()));
}

TEST_F(PublisherPaths, UnreadableAdministrationFileGivesTheErrorPage) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: a folder named with \"<\", which Windows names cannot hold, and the text of EISDIR";
#else
  // A folder where the file should be; its path carries characters that need escaping.
  const std::string folder = dir_ + "/a<b&c";
  // The administration file's name is derived from the executable's path, so this override makes
  // the publisher look exactly where the folder is created next.
  OverrideRunningExecutable(folder + "/NorvoTransferWS");
  ASSERT_TRUE(std::filesystem::create_directories(folder + "/NorvoTransferWS_WSDLADMIN.INI"));
  const Answer a = Get("/wsdl/INorvoTransfer");
  // The failure shows in the page text alone; the status stays 200. The message ends with a slash
  // and the exception's class name, and the path in it is escaped.
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "text/html");
  EXPECT_EQ(a.content, ErrorHeadText() + "Error: Cannot open file &quot;" + dir_ +
                           "/a&lt;b&amp;c/NorvoTransferWS_WSDLADMIN.INI&quot;. Is a directory/EFOpenError"
                           "</h1></body></html>");
#endif
}

TEST_F(PublisherPaths, BaseUrl) {
  struct Case {
    const char* host;
    const char* port;
    const char* script;
    const char* base;
  };
  // Port 443 selects https. Ports 80 and 443 are not written out, while another number is appended
  // unless the host already names a port: "localhost" with 8080 gives "localhost:8080", and
  // "localhost:8080" stays as it is. A port given in the host is kept even when it is the scheme's
  // usual one, as in "example.org:443". An empty script name adds no trailing slash.
  const Case cases[] = {
      {"localhost", "80", "/cgi-bin/NorvoTransferWS", "http://localhost/cgi-bin/NorvoTransferWS"},
      {"localhost", "8080", "/cgi-bin/NorvoTransferWS", "http://localhost:8080/cgi-bin/NorvoTransferWS"},
      {"localhost:8080", "8080", "/cgi-bin/NorvoTransferWS", "http://localhost:8080/cgi-bin/NorvoTransferWS"},
      {"example.org", "443", "/ws", "https://example.org/ws"},
      {"example.org:443", "443", "/ws", "https://example.org:443/ws"},
      {"[::1]:8080", "8080", "/ws", "http://[::1]:8080/ws"},
      {"h", "", "/ws", "http://h/ws"},      // no port: none added
      {"h", "abc", "/ws", "http://h/ws"},   // not a number: none added
      {"h", "81", "", "http://h:81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " port '" + c.port + "'");
    Exchange x("/", {{"HTTP_HOST", c.host}, {"SERVER_PORT", c.port}, {"SCRIPT_NAME", c.script}});
    EXPECT_EQ(Publisher().ComputeBaseUrl(x.request), c.base);
  }
}

// This test doesn't use the fixture, so it registers the interfaces itself and builds its own
// publisher from stored property texts.
TEST(PublisherSettings, StoredPropertiesAndSecureLocations) {
  EnsureRegistered();
  constexpr TPropertySetting kSecure[] = {
      {"WebDispatch.PathInfo", "wsdl*"},
      {"PublishOptions", "[poPublishLocationAsSecure]"},
      {"AdminEnabled", "True"},
  };
  TWSDLHTMLPublish publisher(TComponentDescription{"TWSDLHTMLPublish", "P", kSecure});
  // No method type is among the stored settings, so this is the value a publisher has without one.
  EXPECT_EQ(publisher.MethodType(), mtAny);
  EXPECT_TRUE(publisher.AdminEnabled());
  EXPECT_EQ(publisher.TargetNamespace(), "");
  Exchange x("/wsdl/INorvoTransfer", {{"SERVER_PORT", "8080"}});
  // With the secure option the scheme becomes https and the request's port is dropped: 8080
  // doesn't appear in the address.
  EXPECT_EQ(publisher.ComputeBaseUrl(x.request), "https://localhost/cgi-bin/NorvoTransferWS");
  // Without a stored target namespace the placeholder serves.
  OverrideRunningExecutable("/nonexistent/folder/NorvoTransferWS");
  ASSERT_TRUE(publisher.HandlePublisherRequest(x.request, x.response));
  EXPECT_NE(x.response.Content().find("targetNamespace=\"http://tempuri.org/\""), std::string::npos);
  EXPECT_NE(x.response.Content().find("location=\"https://localhost/cgi-bin/NorvoTransferWS/soap/INorvoTransfer\""),
            std::string::npos);
}

// The tests above rely on these settings: the 403 answers go with administration switched off, and
// the http addresses with the absence of publish options.
TEST_F(PublisherPaths, WebModuleSettings) {
  EXPECT_EQ(Publisher().TargetNamespace(), "http://tempuri.org/");
  EXPECT_FALSE(Publisher().AdminEnabled());
  EXPECT_TRUE(Publisher().PublishOptions().empty());
  EXPECT_EQ(Publisher().MethodType(), mtAny);
}
