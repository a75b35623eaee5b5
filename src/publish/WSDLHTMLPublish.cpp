// The publisher's two entry points: the "wsdl*" paths and the service-information page.
#include "publish/WSDLHTMLPublish.h"

#include <algorithm>
#include <new>

#include "host/HtmlEscape.h"
#include "platform/ExecutablePath.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "publish/WsilDocument.h"
#include "publish/PortTable.h"
#include "publish/PublishedInterfaces.h"
#include "publish/ServicePages.h"
#include "publish/TextLines.h"
#include "publish/WSDLPublish.h"

namespace norvo {

// Answers HTTP requests for the publisher's pages and WSDL documents. Requests enter through
// HandlePublisherRequest, which lets AnswerPublisherPath choose the answer from the last two path
// segments and turns a failure into an error page, or through WriteServiceInfoPage, which builds
// the information page or hands over to the inspection document. Both routes use ComputeBaseUrl
// for the links they write. The settings read here are not changed by the methods below, which
// keep their working data in local variables.
TWSDLHTMLPublish::TWSDLHTMLPublish(const TComponentDescription& description)
    : TDispatchingComponent(description, mtAny),
      adminEnabled_(ParseBooleanProperty(description.Property("AdminEnabled"), false)),
      publishOptions_(ParseSetProperty(description.Property("PublishOptions"))),
      targetNamespace_(description.Property("TargetNamespace")) {}

std::string TWSDLHTMLPublish::ComputeBaseUrl(const TWebRequest& request) const {
  const std::string host = request.Host();
  const int64_t port = request.ServerPort();
  const std::string script = request.ScriptName();
  const bool secure =
      port == 443 || std::find(publishOptions_.begin(), publishOptions_.end(),
                               "poPublishLocationAsSecure") != publishOptions_.end();
  if (secure) return "https://" + host + script;
  // A missing or malformed port (read as -1) adds nothing: ":-1" would make a dead link.
  if (port != 80 && port > 0 && host.find(':') == std::string::npos)
    return "http://" + host + ":" + std::to_string(port) + script;
  return "http://" + host + script;
}

bool TWSDLHTMLPublish::WriteServiceInfoPage(TWebRequest& request, TWebResponse& response) {
  const std::string base = ComputeBaseUrl(request);
  // Tested before the page is built, because the inspection document replaces the page as a whole.
  if (SameText(request.PathInfo(), "/inspection.wsil"))
    return WriteInspectionDocument(request, response);
  const TQueryFields& query = request.QueryFields();
  std::string typesSection;
  // The section is built ahead of the page and inside its own try block, so a failure while
  // listing the types costs just that section.
  if (query.Value("types") == "1") {
    try {
      typesSection = RegisteredTypesSection();
    } catch (...) {
      typesSection.clear();  // the page goes out without the section
    }
  }
  const std::string& program = RunningExecutable().programName;
  // The base URL is escaped because InterfaceSection pastes it into href attributes. The "intf"
  // value goes in raw: it is compared with the registered names and never printed.
  response.SetContent(ServiceInfoHead(program) + TitleBand(program, "Service Info Page") +
                      InterfaceSection(PublishedInterfaces(), query.Value("intf"), program,
                                       HtmlEscape(base)) +
                      typesSection + "</body></html>");
  return true;
}

bool TWSDLHTMLPublish::WriteInspectionDocument(TWebRequest& request, TWebResponse& response) {
  response.SetContent(BuildInspectionDocument(ComputeBaseUrl(request)));
  response.SetContentType("text/xml");
  return true;
}

// The handlers only build the page text; the response is filled once, after them. bad_alloc must
// be caught before std::exception, its base class, or it would get the general text.
bool TWSDLHTMLPublish::HandlePublisherRequest(TWebRequest& request, TWebResponse& response) {
  std::string errorPage;
  try {
    AnswerPublisherPath(request, response);
    return true;
  } catch (const Exception& e) {
    errorPage = ErrorPage(HtmlEscape(e.Message()), e.ClassName());
  } catch (const std::bad_alloc&) {
    errorPage = ErrorPage("Out of memory", "EOutOfMemory");
  } catch (const std::exception& e) {
    errorPage = ErrorPage(HtmlEscape(e.what()), "Exception");
  } catch (...) {
    errorPage = UnknownErrorPage();
  }
  response.SetContent(std::move(errorPage));
  response.SetContentType("text/html");
  return true;
}

void TWSDLHTMLPublish::AnswerPublisherPath(TWebRequest& request, TWebResponse& response) {
  const std::string base = ComputeBaseUrl(request);
  std::string path = request.PathInfo();
  // Drops one trailing slash, so "/wsdl/" works like "/wsdl" and the listing's links do not get a
  // double slash.
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t last = path.rfind('/');
  const std::string leaf = last == std::string::npos ? path : path.substr(last + 1);
  std::string parent;
  // For "/wsdl/IEcho" the last slash is at 5 and the one before at 0, which gives leaf "IEcho" and
  // parent "wsdl". For "/foo" the last slash is at 0 and the parent must stay empty; without the
  // test, last - 1 would wrap, the same slash would be found again and "foo" would become its own
  // parent.
  if (last != std::string::npos && last > 0) {
    const size_t before = path.rfind('/', last - 1);
    if (before != std::string::npos) parent = path.substr(before + 1, last - before - 1);
  }

  int status = 200;
  std::string contentType = "text/html";
  std::string content;
  if (leaf == "wsdl") {
    content = JoinLinesCrLf(ListingPageLines(PublishedInterfaces(), RunningExecutable().programName,
                                             HtmlEscape(base + path)));
  } else if (leaf == "admin" || parent == "admin") {
    // Administration is not offered: every administration path is refused.
    status = 403;
    content = JoinLinesCrLf({ForbiddenPage()});
  } else if (parent == "wsdl") {
    TWSDLPublish publisher;
    publisher.SetTargetNamespace(targetNamespace_.empty() ? kPlaceholderTargetNamespace
                                                          : targetNamespace_);
    publisher.SetPorts(PortTableFor(leaf, base, RunningExecutable().adminFile));
    const std::string wsdl = publisher.GetWSDLForPortType(leaf);
    // An empty document is how GetWSDLForPortType reports an unknown interface. The content type
    // changes to XML only when there is a document; the not-found page stays HTML.
    if (!wsdl.empty()) {
      content = RejoinLinesCrLf(wsdl);
      contentType = "text/xml";
    } else {
      content = JoinLinesCrLf({InterfaceNotFoundPage(HtmlEscape(leaf))});
    }
  } else {
    contentType.clear();  // no Content-Type header at all
  }
  // The response is not touched until the content is complete, so an exception above leaves it
  // unchanged for HandlePublisherRequest to fill.
  response.SetContent(std::move(content));
  response.SetStatusCode(status);
  response.SetContentType(std::move(contentType));
}

}  // namespace norvo
