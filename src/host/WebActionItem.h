// Action items of a web module: a path pattern and method type that select a handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/MethodType.h"
#include "host/PathMask.h"
#include "host/WebRequest.h"
#include "host/WebResponse.h"

namespace norvo {

class TWebActionItems;

class TWebActionItem {
public:
  // The handler may change `handled`, which is true when it is called.
  using THandler = std::function<void(TWebActionItem& sender, TWebRequest& request,
                                      TWebResponse& response, bool& handled)>;
  // A content producer gives the response content.
  using TProducer = std::function<std::string(TWebRequest& request)>;

  explicit TWebActionItem(TWebActionItems& owner) : owner_(owner) {}

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& PathInfo() const noexcept { return pathInfo_.Pattern(); }
  void SetPathInfo(std::string pattern) { pathInfo_.SetPattern(std::move(pattern)); }
  const TPathMask& PathMask() const noexcept { return pathInfo_; }
  TMethodType MethodType() const noexcept { return methodType_; }
  void SetMethodType(TMethodType type) noexcept { methodType_ = type; }
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled) noexcept { enabled_ = enabled; }
  bool Default() const noexcept { return default_; }
  // Making an item the default clears the flag on every other item of the list.
  void SetDefault(bool value);
  const TProducer& Producer() const noexcept { return producer_; }
  void SetProducer(TProducer producer) { producer_ = std::move(producer); }
  const THandler& OnAction() const noexcept { return onAction_; }
  void SetOnAction(THandler handler) { onAction_ = std::move(handler); }

  // Runs the item for the request; returns whether it handled it. With `asDefault`
  // a default item skips its enabled, method and path checks.
  bool DispatchAction(TWebRequest& request, TWebResponse& response, bool asDefault);

private:
  friend class TWebActionItems;
  TWebActionItems& owner_;
  std::string name_;
  TPathMask pathInfo_;
  TMethodType methodType_ = mtAny;
  bool enabled_ = true;
  bool default_ = false;
  TProducer producer_;
  THandler onAction_;
};

// The ordered action list of a module.
class TWebActionItems {
public:
  TWebActionItem& Add();
  size_t Count() const noexcept { return items_.size(); }
  TWebActionItem& operator[](size_t i) { return *items_[i]; }
  const TWebActionItem& operator[](size_t i) const { return *items_[i]; }
  TWebActionItem* FindByName(std::string_view name) const;

private:
  friend class TWebActionItem;
  std::vector<std::unique_ptr<TWebActionItem>> items_;
};

}  // namespace norvo
