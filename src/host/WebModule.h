// TWebModule: a dispatcher that owns its action items and components, built from a
// stored description, and answers failures of its handlers with the application error
// page.
#pragma once

#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "host/Component.h"
#include "host/ModuleDescription.h"
#include "host/WebDispatcher.h"

namespace norvo {

class TWebModule : public TWebDispatcher {
public:
  TWebModule() = default;
  TWebModule(const TWebModule&) = delete;
  TWebModule& operator=(const TWebModule&) = delete;

  TComponent* FindComponent(std::string_view name) const;
  const std::vector<std::unique_ptr<TComponent>>& Components() const noexcept {
    return components_;
  }

  // Case of an exception that left HandleRequest: the content becomes the
  // "Internal Application Error" page and, unless the response was sent already, the
  // status becomes 500 and the response is sent.
  virtual void HandleException(std::exception_ptr error, TWebRequest& request,
                               TWebResponse& response);

protected:
  // Reads the description `resourceName` from `resources` (EResNotFound when it is not
  // there): makes the action items and, through `factory`, the components in placement
  // order, then tells every component the module is loaded.
  void ReadDescription(TModuleResources resources, std::string_view resourceName,
                       const TComponentFactory& factory);

  // The handler stored under `name` in a description; none by default.
  virtual TWebActionItem::THandler FindActionHandler(std::string_view name);

private:
  std::vector<std::unique_ptr<TComponent>> components_;
};

}  // namespace norvo
