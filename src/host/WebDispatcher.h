// TWebDispatcher: routes one request to an action item or a dispatching component.
// Order: action items (default flag not in force), then dispatching components in
// placement order, then the default item with its flag in force.
#pragma once

#include <vector>

#include "host/WebActionItem.h"
#include "host/WebDispatch.h"

namespace norvo {

class TWebDispatcher {
public:
  virtual ~TWebDispatcher() = default;

  TWebActionItems& Actions() noexcept { return actions_; }
  const TWebActionItems& Actions() const noexcept { return actions_; }

  // Components take part in dispatch in the order they are added; not owned.
  void AddDispatchComponent(IWebDispatch& component) { dispatchers_.push_back(&component); }
  const std::vector<IWebDispatch*>& DispatchComponents() const noexcept { return dispatchers_; }

  // Returns whether the request was handled; exceptions of handlers pass through.
  bool HandleRequest(TWebRequest& request, TWebResponse& response);

  // The request and response of the dispatch under way, for handlers.
  TWebRequest* Request() const noexcept { return request_; }
  TWebResponse* Response() const noexcept { return response_; }

private:
  TWebActionItems actions_;
  std::vector<IWebDispatch*> dispatchers_;
  TWebRequest* request_ = nullptr;
  TWebResponse* response_ = nullptr;
};

}  // namespace norvo
