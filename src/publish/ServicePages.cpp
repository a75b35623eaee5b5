// Fixed fragments of the service-information, listing, forbidden, not-found and error
// pages.
#include "publish/ServicePages.h"

#include <cstdint>

#include "publish/XmlTypeNames.h"
#include "service/TypeRegistry.h"

namespace norvo {

namespace {

// Builds the HTML of the publisher's pages as strings, from literal fragments plus names taken
// from the interface and type registries. Head functions emit the document start and the style
// block, section functions append tables, and the caller joins the pieces and closes body and html
// itself, except for the listing and the short error pages, which come out complete.
// InterfaceSection drives AppendInterface, which in turn uses Signature, ResultText and
// PageTypeName. The functions keep no state between calls. Text is pasted in without escaping
// here, so request text must arrive escaped.
constexpr std::string_view kCrLf = "\r\n";

// The declarations carry their own braces, because AppendRule copies them as they stand.
struct TStyleRule {
  std::string_view selector;
  std::string_view declarations;
};

// The body rule is kept out of kRules because it is the one rule that varies by page; StyleRules
// picks one of these two texts and writes it first.
constexpr std::string_view kBodyWithMargins =
    "{font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; margin-left: 0px; "
    "margin-top: 0px; margin-right: 0px; }";
constexpr std::string_view kBodyPlain =
    "{font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; }";

// Every rule after "body", in page order.
constexpr TStyleRule kRules[] = {
    {"h1", "{color: #333333; font-size: 18pt; font-style: normal; font-weight: bold; }"},
    {"h2", "{color: #333333; font-size: 14pt; font-style: normal; font-weight: bold; }"},
    {"h3", "{color: #333333; font-size: 12pt; font-style: normal; font-weight: bold; }"},
    {".h1Style", "{color: #333333; font-size: 18pt; font-style: normal; font-weight: bold; }"},
    {".TblRow", "{color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: normal; }"},
    {".TblRow1", "{color: #333333; background-color: #f5f5dc; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; font-weight: normal; }"},
    {".TblRow0", "{color: #333333; background-color: #d9d4aa; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; font-weight: normal; }"},
    {".TblHdr", "{color: #CCCC99; background-color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: bold; text-align: center;}"},
    {".IntfName", "{color: #660000; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: bold; }"},
    {".MethName", "{color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; font-weight: bold; text-decoration: none; }"},
    {".ParmName", "{color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; text-decoration: none; }"},
    {".Namespace", "{color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; font-style: italic; }"},
    {".WSDL", "{color: #990000; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; font-weight: bold; }"},
    {".MainBkgnd", "{background-color : #d9d4aa; }"},
    {".Info", "{font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 12pt; font-weight: bold; }"},
    {".NavBar", "{color: #660000; background-color: #f5f5dc; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; font-weight: bold;text-decoration: none; }"},
    {".Off", "{color: #A0A0A0; }"},
    {".Tip", "{color: #666666; font-family : Verdana, Arial, Helvetica, sans-serif; font-weight : normal; font-size : 9pt; }"},
};

// Selectors are padded so that the braces line up.
constexpr size_t kSelectorWidth = 12;

void AppendRule(std::string& out, std::string_view selector, std::string_view declarations) {
  out += selector;
  // Pads to column 12: "h1" gets 10 spaces and ".Namespace" gets 2. A selector of 12 characters or
  // more gets a single space, since the unsigned subtraction would otherwise wrap to a huge count.
  out.append(selector.size() < kSelectorWidth ? kSelectorWidth - selector.size() : 1, ' ');
  out += declarations;
  out += kCrLf;
}

// The caller's first fragment must end inside an open style element and its comment, because this
// function writes the closing "--></style>" after the rules. The tail then opens the body.
std::string Head(std::string_view before, bool withMargins, std::string_view tail) {
  std::string out(before);
  out += kCrLf;
  out += StyleRules(withMargins);
  out += "--></style>";
  out += kCrLf;
  out += tail;
  return out;
}

// Gives two table rows, the heading and a blank spacer, so it must be appended while a two-column
// table is open. The heading goes in as markup, which lets InterfaceSection pass links and spans.
std::string HeadingRow(std::string_view heading) {
  std::string out = "<tr><td width=\"1%\" class=\"Info\">&nbsp;</td><td width=\"99%\" class=\"Info\">";
  out += kCrLf;
  out += heading;
  out += "</td></tr>";
  out += kCrLf;
  out += "<tr><td>&nbsp;</td><td>&nbsp;</td></tr>";
  out += kCrLf;
  return out;
}

// Shows type before name, as in C: a method Add with parameters a and b of a type shown as int
// reads "Add(int a, int b)". The parts sit in separate spans so that types and names can be styled
// differently.
std::string Signature(const TIntfMethEntry& m) {
  std::string params;
  for (size_t i = 0; i < m.params.size(); ++i) {
    params += "<span class=\"MethName\">";
    // The separator leads the parameter instead of following it, so the first one gets an empty
    // span and no comma trails the last.
    params += i == 0 ? "" : ", ";
    params += "</span><span class=\"ParmName\">";
    params += PageTypeName(m.params[i].type);
    params += "</span><span class=\"MethName\">&nbsp;";
    params += m.params[i].name;
    params += "</span>";
  }
  return "<span class=\"MethName\">" + std::string(m.name) + "(</span>" + params +
         "<span class=\"MethName\">)</span>";
}

// A null result type marks a procedure. The trailing space is part of the text in both cases.
std::string ResultText(const TIntfMethEntry& m) {
  return m.resultType ? PageTypeName(m.resultType) + " " : "void ";
}

// Appends one table row for an interface, either as an entry of the listing (name as link, bare
// method names) or in detail (namespace and full signatures). The enclosing table must already be
// open, and intf.info must not be null because its method list is read without a check.
void AppendInterface(std::string& out, const TIntfEntry& intf, bool detailed,
                     std::string_view baseUrl) {
  out += "<tr><td width=\"1%\">&nbsp;</td><td width=\"99%\"><ul>";
  out += "<li>";
  out += kCrLf;
  // In the listing the name links to "?intf=" plus the name, which WriteServiceInfoPage reads back
  // and hands to InterfaceSection as the selection. In the detailed view the reader is already
  // there, so the name is plain text.
  if (detailed)
    out += "<span class=\"IntfName\">" + std::string(intf.name) + "</span>";
  else
    out += "<a class=\"IntfName\" href=\"" + std::string(baseUrl) + "?intf=" + std::string(intf.name) +
           "\">" + std::string(intf.name) + "</a>";
  out += kCrLf;
  // The link has the form base + "/wsdl/" + name, which AnswerPublisherPath takes apart again: the
  // last segment is the interface and the one before it must be "wsdl".
  out += "<span class=\"WSDL\">[</span><a class=\"WSDL\" href=\"" + std::string(baseUrl) + "/wsdl/" +
         std::string(intf.name) + "\">WSDL</a><span class=\"WSDL\">]</span>";
  out += kCrLf;
  if (detailed) {
    out += "&nbsp;<span class=\"Namespace\">(" + std::string(intf.nameSpace) + ")</span>";
    out += kCrLf;
  }
  if (!intf.documentation.empty()) {
    out += "<table><tr><td width=\"2%\">&nbsp;</td><td>";
    out += kCrLf;
    out += "<span class=\"Tip\">" + std::string(intf.documentation) + "</span></td></tr></table>";
    out += kCrLf;
  }
  // The span views the registry's metadata without copying it. An interface without methods gets
  // no inner table or list.
  const std::span<const TIntfMethEntry> methods = intf.info->methods;
  if (!methods.empty()) {
    if (detailed) {
      out += "<table>";
      out += kCrLf;
      for (const TIntfMethEntry& m : methods) {
        out += "<tr><td width=\"10%\" class=\"MethName\">&nbsp;</td><td class=\"ParmName\">" +
               ResultText(m) + "</td><td>" + Signature(m) + "</td></tr>";
        out += kCrLf;
      }
      out += "</table>";
      out += kCrLf;
    } else {
      for (const TIntfMethEntry& m : methods)
        out += "<ul><li><span class=\"MethName\">" + std::string(m.name) + "</span></li></ul>";
    }
  }
  out += "</li></ul></td></tr>";
}

// "(tkLString)" and so on; a class shows no kind.
std::string KindLabel(const TTypeInfo& t) {
  // RegisteredTypesSection prints the class name in the same cell, so the kind would add nothing
  // there.
  if (t.kind == TTypeKind::tkClass) return {};
  return std::string("(") + TypeKindName(t.kind) + ")";
}

}  // namespace

// The page shows just the local part of the XML name; the namespace URI found with it is dropped.
std::string PageTypeName(const TTypeInfo* type) {
  std::optional<TXmlTypeName> name = RegisteredXmlTypeName(type);
  return name ? name->name : "????";
}

std::string StyleRules(bool withMargins) {
  std::string out;
  AppendRule(out, "body", withMargins ? kBodyWithMargins : kBodyPlain);
  for (const TStyleRule& r : kRules) AppendRule(out, r.selector, r.declarations);
  return out;
}

// The META element points tools to inspection.wsil, the path for which WriteServiceInfoPage
// returns the inspection document instead of this page.
std::string ServiceInfoHead(std::string_view programName) {
  return Head("<html><head><META name=\"serviceInspection\" content=\"inspection.wsil\"><title>" +
                  std::string(programName) + "</title></head><style type=\"text/css\"><!--",
              true, "<body>");
}

std::string ListingHead(std::string_view programName) {
  return Head("<html><head><title>" + std::string(programName) +
                  "</title></head><style type=\"text/css\"><!--",
              true, "<body>");
}

// Leaves the h1 element open. ErrorPage and UnknownErrorPage put their text straight after it and
// close it.
std::string ErrorHead() {
  return Head("<html><head></head><style type=\"text/css\"><!--", false, "<body><h1>");
}

std::string TitleBand(std::string_view programName, std::string_view caption) {
  return "<table class=\"MainBkgnd\" border=0 cellpadding=0 cellspacing=0 width=\"100%\">"
         "<tr><td>&nbsp;</td></tr><tr><td class=\"h1Style\" align=\"center\">" +
         std::string(programName) + " - " + std::string(caption) + "</td></tr></table>";
}

std::string InterfaceSection(const std::vector<const TIntfEntry*>& interfaces,
                             std::string_view selected, std::string_view programName,
                             std::string_view baseUrl) {
  // Without interfaces the section vanishes completely, the heading and the WSIL link included.
  if (interfaces.empty()) return {};
  const TIntfEntry* chosen = nullptr;
  // The loop does not stop at a match, so of several entries with the same name the last one is
  // chosen. If none matches, chosen stays null, and that alone switches the rest of the function
  // to the full listing.
  for (const TIntfEntry* e : interfaces)
    if (e->name == selected) chosen = e;

  std::string out = "<br><table width=\"100%\" border=0 cellpadding=1 cellspacing=0>";
  out += kCrLf;
  if (chosen)
    out += HeadingRow("<a href=\"" + std::string(baseUrl) + "\">" + std::string(programName) +
                      "</a>&nbsp;&gt;&nbsp;<span class=\"Off\">" + std::string(chosen->name) +
                      "</span>");
  else
    out += HeadingRow(std::string(programName) + " - PortTypes:");
  // Compares pointers, not names, so a namesake of the chosen entry is not shown beside it.
  for (const TIntfEntry* e : interfaces)
    if (!chosen || e == chosen) AppendInterface(out, *e, chosen != nullptr, baseUrl);
  if (!chosen)
    out += HeadingRow(
        "WSIL:&nbsp;&nbsp;<span class=\"Tip\">Link to WS-Inspection document of Services "
        "<a href=\"" + std::string(baseUrl) + "/inspection.wsil\">here</a></span>");
  out += "</table>";
  return out;
}

std::string RegisteredTypesSection() {
  const auto& entries = RemTypeRegistry().Entries();
  if (entries.empty()) return {};
  std::string out =
      "<a name=\"types\"></a><center><h3>Registered Types</h3><table cellpadding=2 cellspacing=1 "
      "border=0><tr><td class=\"TblHdr\">Type</td><td class=\"TblHdr\">XML Name</td><td "
      "class=\"TblHdr\">Namespace</td><td class=\"TblHdr\">Class</td><td "
      "class=\"TblHdr\">Address</td><td class=\"TblHdr\">ExtName</td></tr>";
  // Alternates the two row colours, starting with TblRow1 for the first entry.
  bool odd = true;
  for (const TRemRegEntry& e : entries) {
    const std::string cls = odd ? "TblRow1" : "TblRow0";
    odd = !odd;
    const std::string open = "<td class=\"" + cls + "\">";
    const TTypeInfo& t = *e.type;
    // The name stays empty for other kinds and for a class descriptor without class data. The
    // Class cell joins this name, a space and KindLabel, so a class TFoo shows "TFoo " and a long
    // string type shows " (tkLString)".
    const std::string_view className =
        t.kind == TTypeKind::tkClass && t.classInfo ? t.classInfo->name : std::string_view();
    // The descriptor's address identifies it for the life of the process.
    const uintptr_t address = reinterpret_cast<uintptr_t>(e.type);
    out += "<tr>" + open + std::string(t.name) + "</td>" + open + std::string(e.name) + "</td>" +
           open + std::string(e.uri) + "</td>" + open + std::string(className) + " " + KindLabel(t) +
           "</td>" + open + std::to_string(address) + "</td>" + open + std::string(e.extName) +
           "</td></tr>";
  }
  out += "</table></center>";
  return out;
}

std::vector<std::string> ListingPageLines(const std::vector<const TIntfEntry*>& interfaces,
                                          std::string_view programName,
                                          std::string_view listingUrl) {
  // The first element holds the head and the title band together and has line breaks of its own
  // inside the style block. JoinLinesCrLf later ends each element with CR LF.
  std::vector<std::string> lines = {
      ListingHead(programName) + TitleBand(programName, "WebService Listing"),
      "<center><br>",
      "<table border=1 cellspacing=1 cellpadding=2 >",
      "<tr>",
  };
  for (const char* label : {"Port Type", "Namespace URI", "Documentation", "WSDL"})
    lines.push_back(std::string("<td class=\"TblHdr\">") + label + "</td>");
  lines.push_back("</tr>");
  for (const TIntfEntry* e : interfaces) {
    const auto cell = [](std::string_view text) {
      return "<td class=\"TblRow\">" + std::string(text) + "</td>";
    };
    lines.push_back("<tr>");
    lines.push_back(cell(e->name));
    lines.push_back(cell(e->nameSpace));
    // An empty documentation text becomes a non-breaking space, so that the bordered cell still
    // has content to draw.
    lines.push_back(cell(e->documentation.empty() ? std::string_view("&nbsp;") : e->documentation));
    // With a listing at ".../wsdl" the link for IEcho is ".../wsdl/IEcho", the form
    // AnswerPublisherPath expects for a single document. The listing URL must come without a
    // trailing slash, or the link would contain two.
    lines.push_back(cell("<a href=\"" + std::string(listingUrl) + "/" + std::string(e->name) + "\">" +
                         std::string(e->name) + "</a>"));
    lines.push_back("</tr>");
  }
  lines.insert(lines.end(), {"</table>", "</center>", "</body></html>"});
  return lines;
}

std::string ForbiddenPage() {
  return "<html><head></head><body><h1>Forbidden (403)</h1><P>Access Forbidden</P></body></html>";
}

std::string InterfaceNotFoundPage(std::string_view name) {
  return "<html><head></head><body><h1>Error Encountered</h1><P>Interface " + std::string(name) +
         " not found</P></body></html>";
}

// Message and kind share one heading, divided by a slash: running out of memory gives "Error: Out
// of memory/EOutOfMemory".
std::string ErrorPage(std::string_view message, std::string_view kind) {
  return ErrorHead() + "Error: " + std::string(message) + "/" + std::string(kind) + "</h1>" +
         "</body></html>";
}

std::string UnknownErrorPage() { return ErrorHead() + "Unknown Error" + "</h1>" + "</body></html>"; }

}  // namespace norvo
