// Action item matching and the one-default rule of an action list.
#include "host/WebActionItem.h"

#include "platform/Text.h"

namespace norvo {

// Decides whether an action item takes a request and keeps at most one default item per list. An
// item reaches its siblings through owner_, so the list must outlive it.
void TWebActionItem::SetDefault(bool value) {
  if (value)
    for (auto& item : owner_.items_) item->default_ = false;
  default_ = value;
}

bool TWebActionItem::DispatchAction(TWebRequest& request, TWebResponse& response,
                                    bool asDefault) {
  if (!(asDefault && default_)) {
    if (!enabled_) return false;
    if (methodType_ != mtAny && methodType_ != request.MethodType()) return false;
    if (!pathInfo_.Matches(request.PathInfo())) return false;
  }
  bool result = false;
  if (producer_) {
    response.SetContent(producer_(request));
    result = true;
  }
  // When both are set, the handler runs after the producer and its answer wins: clearing `handled`
  // declines the request although content was already set.
  if (onAction_) {
    bool handled = true;
    onAction_(*this, request, response, handled);
    result = handled;
  }
  return result;
}

TWebActionItem& TWebActionItems::Add() {
  // Items are held by pointer, so returned references stay valid when the vector grows.
  items_.push_back(std::make_unique<TWebActionItem>(*this));
  return *items_.back();
}

TWebActionItem* TWebActionItems::FindByName(std::string_view name) const {
  for (const auto& item : items_)
    if (SameText(item->Name(), name)) return item.get();
  return nullptr;
}

}  // namespace norvo
