// The service-information page: full list, one interface, the registered-types table, the
// WS-Inspection path, and text from the request escaped.
#include <gtest/gtest.h>

#include <cstdint>

#include "publish/ExpectedPages.h"
#include "publish/PublishTestSupport.h"
#include "service/NorvoTransferIntf.h"
#include "service/TypeInfo.h"
#include "service/TypeRegistry.h"

using namespace norvo;
using namespace norvo::publishtest;

namespace {

// The text ends without a line break because Page puts the closing tags directly behind it. Each
// method has a list of its own, and the extra table with a description appears just for the
// interface that has documentation. The order of interfaces and methods is part of the comparison.
const char kFullList[] = R"(<br><table width="100%" border=0 cellpadding=1 cellspacing=0>
<tr><td width="1%" class="Info">&nbsp;</td><td width="99%" class="Info">
NorvoTransferWS - PortTypes:</td></tr>
<tr><td>&nbsp;</td><td>&nbsp;</td></tr>
<tr><td width="1%">&nbsp;</td><td width="99%"><ul><li>
<a class="IntfName" href="{B}?intf=INorvoTransfer">INorvoTransfer</a>
<span class="WSDL">[</span><a class="WSDL" href="{B}/wsdl/INorvoTransfer">WSDL</a><span class="WSDL">]</span>
<ul><li><span class="MethName">AvailableFiles</span></li></ul><ul><li><span class="MethName">Download</span></li></ul><ul><li><span class="MethName">Upload</span></li></ul></li></ul></td></tr><tr><td width="1%">&nbsp;</td><td width="99%"><ul><li>
<a class="IntfName" href="{B}?intf=IWSDLPublish">IWSDLPublish</a>
<span class="WSDL">[</span><a class="WSDL" href="{B}/wsdl/IWSDLPublish">WSDL</a><span class="WSDL">]</span>
<table><tr><td width="2%">&nbsp;</td><td>
<span class="Tip">Lists all the PortTypes published by this Service</span></td></tr></table>
<ul><li><span class="MethName">GetPortTypeList</span></li></ul><ul><li><span class="MethName">GetWSDLForPortType</span></li></ul><ul><li><span class="MethName">GetTypeSystemsList</span></li></ul><ul><li><span class="MethName">GetXSDForTypeSystem</span></li></ul></li></ul></td></tr><tr><td width="1%" class="Info">&nbsp;</td><td width="99%" class="Info">
WSIL:&nbsp;&nbsp;<span class="Tip">Link to WS-Inspection document of Services <a href="{B}/inspection.wsil">here</a></span></td></tr>
<tr><td>&nbsp;</td><td>&nbsp;</td></tr>
</table>)";

// In this view the interface name is plain text and the service name links back to the full list.
// The namespace is added and the WS-Inspection row is gone. Signatures use XML type names, with
// the result first: Upload has no result and shows "void", and its second parameter is listed as
// "base64Binary".
const char kTransferOnly[] = R"(<br><table width="100%" border=0 cellpadding=1 cellspacing=0>
<tr><td width="1%" class="Info">&nbsp;</td><td width="99%" class="Info">
<a href="{B}">NorvoTransferWS</a>&nbsp;&gt;&nbsp;<span class="Off">INorvoTransfer</span></td></tr>
<tr><td>&nbsp;</td><td>&nbsp;</td></tr>
<tr><td width="1%">&nbsp;</td><td width="99%"><ul><li>
<span class="IntfName">INorvoTransfer</span>
<span class="WSDL">[</span><a class="WSDL" href="{B}/wsdl/INorvoTransfer">WSDL</a><span class="WSDL">]</span>
&nbsp;<span class="Namespace">(urn:NorvoTransferIntf-INorvoTransfer)</span>
<table>
<tr><td width="10%" class="MethName">&nbsp;</td><td class="ParmName">TDinRemoteFileArray </td><td><span class="MethName">AvailableFiles(</span><span class="MethName"></span><span class="ParmName">string</span><span class="MethName">&nbsp;Folder</span><span class="MethName">)</span></td></tr>
<tr><td width="10%" class="MethName">&nbsp;</td><td class="ParmName">base64Binary </td><td><span class="MethName">Download(</span><span class="MethName"></span><span class="ParmName">string</span><span class="MethName">&nbsp;Arq</span><span class="MethName">)</span></td></tr>
<tr><td width="10%" class="MethName">&nbsp;</td><td class="ParmName">void </td><td><span class="MethName">Upload(</span><span class="MethName"></span><span class="ParmName">string</span><span class="MethName">&nbsp;Arq</span><span class="MethName">, </span><span class="ParmName">base64Binary</span><span class="MethName">&nbsp;Data</span><span class="MethName">)</span></td></tr>
</table>
</li></ul></td></tr></table>)";

// Line ends and {B} are converted in the section alone; the types text is appended as given. The
// base must already be escaped for HTML.
std::string Page(std::string_view section, std::string_view types = "",
                 std::string_view base = kBase) {
  return ServiceInfoHeadText("NorvoTransferWS") + TitleBandText("NorvoTransferWS", "Service Info Page") +
         WithBase(CrLf(section), base) + std::string(types) + "</body></html>";
}

// The types table prints the address of the type information as a decimal number. It differs from
// run to run, so the expected cell has to be computed from the same pointer.
std::string Address(const TTypeInfo* type) { return std::to_string(reinterpret_cast<uintptr_t>(type)); }

class ServicePage : public PublisherTest {
protected:
  // The exchange is kept in the fixture so that the returned reference outlives this call. The
  // next Run destroys it, so references to an earlier response or its content must not be used
  // after that.
  Exchange& Run(const std::string& path, std::vector<TCGIEnvironment::TVariable> extra = {}) {
    exchange_ = std::make_unique<Exchange>(path, std::move(extra));
    EXPECT_TRUE(Publisher().WriteServiceInfoPage(exchange_->request, exchange_->response));
    return *exchange_;
  }
  std::unique_ptr<Exchange> exchange_;
};

}  // namespace

TEST_F(ServicePage, InterfaceSelection) {
  struct Case {
    const char* path;
    const char* query;
    const char* section;
  };
  // The path makes no difference here. An interface name that is unknown, empty or in another case
  // gives the full list, not an error, unlike the "wsdl" paths, which find "inorvotransfer" too.
  // The values "yes" and empty for "types" add no table.
  const Case cases[] = {
      {"/", "", kFullList},
      {"/anything", "", kFullList},
      {"", "", kFullList},
      {"/", "intf=INorvoTransfer", kTransferOnly},
      {"/", "intf=inorvotransfer", kFullList},  // the name must match exactly
      {"/", "intf=IUnknownThing", kFullList},
      {"/", "intf=", kFullList},
      {"/", "types=yes", kFullList},
      {"/", "types=", kFullList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "?" + c.query);
    Exchange& x = Run(c.path, {{"QUERY_STRING", c.query}});
    EXPECT_EQ(x.response.Content(), Page(c.section));
    EXPECT_EQ(x.response.ContentType(), "text/html");
    EXPECT_EQ(x.response.StatusCode(), 200);
  }
}

TEST_F(ServicePage, RegisteredTypesFollowTheInterfaces) {
  // The parameter name in capitals is accepted, and the value 1 adds the table, which combines
  // with the selection of one interface.
  Exchange& x = Run("/", {{"QUERY_STRING", "intf=INorvoTransfer&TYPES=1"}});
  const std::string& page = x.response.Content();
  // The 14 characters cut off are "</body></html>", since the types table comes before the closing
  // tags.
  const std::string start = Page(kTransferOnly).substr(0, Page(kTransferOnly).size() - 14);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. It stops the test on failure because the offsets below count from the end of this
  // prefix.
  ASSERT_EQ(page.rfind(start, 0), 0u);
  const std::string header =
      "<a name=\"types\"></a><center><h3>Registered Types</h3><table cellpadding=2 cellspacing=1 "
      "border=0><tr><td class=\"TblHdr\">Type</td><td class=\"TblHdr\">XML Name</td><td "
      "class=\"TblHdr\">Namespace</td><td class=\"TblHdr\">Class</td><td "
      "class=\"TblHdr\">Address</td><td class=\"TblHdr\">ExtName</td></tr>";
  ASSERT_EQ(page.compare(start.size(), header.size(), header), 0);
  const std::string tail = "</table></center></body></html>";
  ASSERT_EQ(page.substr(page.size() - tail.size()), tail);

  // One row per registry entry, the classes alternating from "TblRow1".
  const std::string rows = page.substr(start.size() + header.size(),
                                       page.size() - start.size() - header.size() - tail.size());
  const auto& entries = RemTypeRegistry().Entries();
  size_t pos = 0;
  // This loop checks the number of rows and their classes, not their contents: row 0 has
  // "TblRow1", row 1 "TblRow0", and so on.
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string cls = i % 2 == 0 ? "TblRow1" : "TblRow0";
    const std::string open = "<tr><td class=\"" + cls + "\">";
    ASSERT_EQ(rows.compare(pos, open.size(), open), 0) << i;
    pos = rows.find("</tr>", pos);
    ASSERT_NE(pos, std::string::npos);
    // Skips the five characters of "</tr>", so that the position is where the next row must begin.
    pos += 5;
  }
  // Reaching the end exactly shows that no row follows the last registry entry.
  EXPECT_EQ(pos, rows.size());

  // The contract's rows, in registration order.
  const auto row = [](std::string_view native, std::string_view xmlName, std::string_view ns,
                      std::string_view classCell, const TTypeInfo* type) {
    std::string r = "<td class=\"X\">" + std::string(native) + "</td><td class=\"X\">" +
                    std::string(xmlName) + "</td><td class=\"X\">" + std::string(ns) +
                    "</td><td class=\"X\">" + std::string(classCell) + "</td><td class=\"X\">" +
                    Address(type) + "</td><td class=\"X\"></td></tr>";
    return r;
  };
  std::string normalized = rows;
  // Both class names are seven characters long and are replaced by "X", so an expected row matches
  // at an even or an odd position. The search can restart from the beginning each time because the
  // replacement contains neither name.
  for (const char* c : {"TblRow1", "TblRow0"})
    for (size_t at; (at = normalized.find(c)) != std::string::npos;) normalized.replace(at, 7, "X");
  const std::string xsd = "http://www.w3.org/2001/XMLSchema";
  // One native type may be registered under several XML names: String appears as "string" and as
  // "token", each with its own row. The class cell holds the kind in parentheses after a space,
  // except for TRemoteFile, where it is the class name followed by a space.
  const std::string expected[] = {
      row("Integer", "int", xsd, " (tkInteger)", types::Integer()),
      row("String", "string", xsd, " (tkLString)", types::String()),
      row("String", "token", xsd, " (tkLString)", types::String()),
      row("TByteDynArray", "base64Binary", xsd, " (tkDynArray)", types::ByteDynArray()),
      row("TByteDynArray", "base64", "http://schemas.xmlsoap.org/soap/encoding/", " (tkDynArray)",
          types::ByteDynArray()),
      row("TDateTime", "dateTime", xsd, " (tkFloat)", types::DateTime()),
      row("TRemoteFile", "TRemoteFile", "urn:NorvoTransferIntf", "TRemoteFile ",
          TRemoteFile::StaticClassInfo().typeInfo),
      row("TDinRemoteFileArray", "TDinRemoteFileArray", "urn:NorvoTransferIntf", " (tkDynArray)",
          TDinRemoteFileArrayType()),
  };
  size_t at = 0;
  for (const std::string& e : expected) {
    // Each search begins behind the previous match. The rows must therefore appear in this order,
    // but rows of other types may stand between them.
    const size_t found = normalized.find(e, at);
    ASSERT_NE(found, std::string::npos) << e;
    at = found + e.size();
  }
  // The contract is registered last.
  EXPECT_EQ(at, normalized.size());
}

TEST_F(ServicePage, RequestTextIsEscaped) {
  Exchange& x = Run("/", {{"HTTP_HOST", "h\"><script>&x"}, {"SCRIPT_NAME", "/s<i>"}});
  // Both request variables appear in escaped form wherever the page shows the base URL, in links
  // to interfaces as well as to documents.
  const std::string base = "http://h&quot;&gt;&lt;script&gt;&amp;x/s&lt;i&gt;";
  EXPECT_EQ(x.response.Content(), Page(kFullList, "", base));
  EXPECT_EQ(x.response.Content().find("<script>"), std::string::npos);
}

TEST_F(ServicePage, InspectionPathGivesTheDocument) {
  // This path is compared without regard to case, unlike the word "wsdl" in the publisher's paths.
  // It also takes precedence over the query: "types=1" adds no table here.
  for (const char* path : {"/inspection.wsil", "/INSPECTION.WSIL", "/Inspection.WSIL"}) {
    SCOPED_TRACE(path);
    Exchange& x = Run(path, {{"QUERY_STRING", "types=1"}});
    EXPECT_EQ(x.response.ContentType(), "text/xml");
    EXPECT_EQ(x.response.StatusCode(), 200);
    // Checks the beginning of the document alone: the declaration, its CRLF and the root element's
    // name.
    EXPECT_EQ(x.response.Content().rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<inspection ", 0), 0u);
  }
}

// A percent sign needs two hexadecimal digits and "%4" has one. The exception reaches the caller
// and is not turned into an error page, so the exchange is built here and not through Run, which
// expects a successful return.
TEST_F(ServicePage, MalformedQueryFails) {
  Exchange x("/", {{"QUERY_STRING", "a=%4"}});
  EXPECT_THROW(Publisher().WriteServiceInfoPage(x.request, x.response), Exception);
}
