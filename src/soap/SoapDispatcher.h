// THTTPSoapDispatcher: the web module's SOAP endpoint for POST requests to "soap*". Reads
// SOAPAction, path, content type and body, lets its invoker serve the call and sends the
// result as "text/xml" (or multipart/related for a multipart request that failed before
// its operation); failures outside the call get the fallback fault with status 500.
#pragma once

#include <string>

#include "host/WebDispatch.h"
#include "soap/SoapInvoker.h"

namespace norvo {

class THTTPSoapDispatcher : public TDispatchingComponent {
public:
  // Method type mtPost unless stored; "Dispatcher" names the invoker component.
  explicit THTTPSoapDispatcher(const TComponentDescription& description);

  // Resolves "Dispatcher"; EReadError "Invalid property value %s" when it names no
  // invoker.
  void Loaded(TWebModule& owner) override;

  THTTPSoapInvoker* Dispatcher() const noexcept { return invoker_; }
  void SetDispatcher(THTTPSoapInvoker* invoker) noexcept { invoker_ = invoker; }

  bool Dispatch(TWebRequest& request, TWebResponse& response) override {
    return HandleSoapRequest(request, response);
  }

  // Fills the response and returns true, except when not even the fallback fault can be
  // written or something other than an exception object was raised (or no invoker is
  // set): then false, and the response is left to the module.
  bool HandleSoapRequest(TWebRequest& request, TWebResponse& response);

private:
  std::string dispatcherName_;
  THTTPSoapInvoker* invoker_ = nullptr;
};

}  // namespace norvo
