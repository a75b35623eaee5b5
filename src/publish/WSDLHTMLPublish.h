// TWSDLHTMLPublish: the web module's WSDL publisher. It serves the paths that match its
// "wsdl*" dispatch (the WSDL listing, one interface's WSDL document, the refused
// administration paths) and, for the default action, the service-information page and
// the WS-Inspection document.
#pragma once

#include <string>
#include <vector>

#include "host/WebDispatch.h"

namespace norvo {

class TWSDLHTMLPublish : public TDispatchingComponent {
public:
  // Reads "AdminEnabled", "PublishOptions" and "TargetNamespace" besides the dispatch
  // settings (method type mtAny unless stored).
  explicit TWSDLHTMLPublish(const TComponentDescription& description);

  bool Dispatch(TWebRequest& request, TWebResponse& response) override {
    return HandlePublisherRequest(request, response);
  }

  // "https://" for port 443 or poPublishLocationAsSecure; else "http://" with ":" and the
  // port unless the port is 80 (or absent) or the host already names one; then the host
  // and the script name.
  std::string ComputeBaseUrl(const TWebRequest& request) const;

  // The WS-Inspection document for "/inspection.wsil" (any case), else the
  // service-information page. Always handles the request.
  bool WriteServiceInfoPage(TWebRequest& request, TWebResponse& response);
  // Answers with the WS-Inspection document as "text/xml".
  bool WriteInspectionDocument(TWebRequest& request, TWebResponse& response);
  // The "wsdl*" paths. Always handles the request; failures give the error page.
  bool HandlePublisherRequest(TWebRequest& request, TWebResponse& response);

  bool AdminEnabled() const noexcept { return adminEnabled_; }
  const std::vector<std::string>& PublishOptions() const noexcept { return publishOptions_; }
  // The stored target namespace; the WSDL path uses the placeholder when it is empty.
  const std::string& TargetNamespace() const noexcept { return targetNamespace_; }

private:
  void AnswerPublisherPath(TWebRequest& request, TWebResponse& response);

  bool adminEnabled_ = false;
  std::vector<std::string> publishOptions_;
  std::string targetNamespace_;
};

}  // namespace norvo
