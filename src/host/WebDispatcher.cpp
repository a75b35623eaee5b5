// Request dispatch over action items and dispatching components.
#include "host/WebDispatcher.h"

namespace norvo {

bool TWebDispatcher::HandleRequest(TWebRequest& request, TWebResponse& response) {
  // The request is known only while it is dispatched: a module that serves the next
  // request (a FastCGI server's) keeps no way to the last one.
  struct Forget {
    TWebDispatcher& d;
    ~Forget() {
      d.request_ = nullptr;
      d.response_ = nullptr;
    }
  } forget{*this};
  request_ = &request;
  response_ = &response;
  if (response.Sent()) return true;
  // No BeforeDispatch event: the request is unhandled unless sent meanwhile.
  bool handled = response.Sent();
  TWebActionItem* defaultItem = nullptr;
  for (size_t i = 0; !handled && i < actions_.Count(); ++i) {
    TWebActionItem& item = actions_[i];
    if (item.Default()) defaultItem = &item;
    handled = item.DispatchAction(request, response, false);
  }
  for (size_t i = 0; !handled && i < dispatchers_.size(); ++i) {
    IWebDispatch& d = *dispatchers_[i];
    if (!d.Enabled()) continue;
    if (d.MethodType() != mtAny && d.MethodType() != request.MethodType()) continue;
    if (!d.PathMask().Matches(request.PathInfo())) continue;
    handled = d.Dispatch(request, response);
  }
  if (!handled && defaultItem) handled = defaultItem->DispatchAction(request, response, true);
  // No AfterDispatch event: a handled request stays handled.
  return handled;
}

}  // namespace norvo
