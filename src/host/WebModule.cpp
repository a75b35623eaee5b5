// Web module creation from its description, and the application error page.
#include "host/WebModule.h"

#include "host/ErrorPages.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace norvo {

// Searches in placement order without regard to letter case, so the first of two components with
// one name is found. The module keeps ownership of the result.
TComponent* TWebModule::FindComponent(std::string_view name) const {
  for (const auto& c : components_)
    if (SameText(c->Name(), name)) return c.get();
  return nullptr;
}

TWebActionItem::THandler TWebModule::FindActionHandler(std::string_view) { return {}; }

// Adds to what is already there and undoes nothing on failure: items and components made before a
// throw stay in the module.
void TWebModule::ReadDescription(TModuleResources resources, std::string_view resourceName,
                                 const TComponentFactory& factory) {
  const TModuleDescription& description = FindModuleResource(resources, resourceName);
  for (const TActionDescription& a : description.actions) {
    TWebActionItem& item = Actions().Add();
    item.SetName(std::string(a.name));
    item.SetPathInfo(std::string(a.pathInfo));
    item.SetMethodType(a.methodType);
    item.SetEnabled(a.enabled);
    if (a.isDefault) item.SetDefault(true);
    if (!a.onAction.empty()) {
      // The base FindActionHandler returns an empty handler for every name, so a description that
      // names one needs a module class that overrides it.
      TWebActionItem::THandler handler = FindActionHandler(a.onAction);
      if (!handler) throw EReadError("Invalid property value " + std::string(a.onAction));
      item.SetOnAction(std::move(handler));
    }
  }
  for (const TComponentDescription& c : description.components) {
    // An empty factory yields null, so it fails on the first component just as an unknown class
    // does.
    std::unique_ptr<TComponent> component = factory ? factory(c) : nullptr;
    if (!component) throw EReadError("Class " + std::string(c.className) + " not found");
    // A dispatching component takes part in dispatch as soon as it is placed.
    if (auto* dispatch = dynamic_cast<IWebDispatch*>(component.get()))
      AddDispatchComponent(*dispatch);
    components_.push_back(std::move(component));
  }
  // A separate pass, so that Loaded can already find components placed later through
  // FindComponent.
  for (const auto& c : components_) c->Loaded(*this);
}

void TWebModule::HandleException(std::exception_ptr error, TWebRequest& request,
                                 TWebResponse& response) {
  const TExceptionInfo info = DescribeException(error);
  // The page replaces any content, a content stream included.
  response.SetContentStream(nullptr);
  // With the stream gone, SetContent also sets the content length to the page's size.
  response.SetContent(ApplicationErrorPage(info.message, request.PathInfo()));
  if (!response.Sent()) {
    response.SetStatusCode(500);
    response.SendResponse();
  }
}

}  // namespace norvo
