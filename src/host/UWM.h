// UWM: the web module TWM1 that routes every request of the service, and the unit
// start-up that prepares the registry before the application runs.
#pragma once

#include <string_view>

#include "host/WebModule.h"

namespace norvo {

// Unit start-up code run before the application: fills the invocation registry.
void RegisterUnits();

// The stored description "TWM1" and the other descriptions linked with this unit.
TModuleResources UWMResources();

class TWM1 : public TWebModule {
public:
  // Builds the module from its stored description "TWM1".
  TWM1();

  // Components of the description, bound by name once it has been read.
  TComponent* HTTPSoapDispatcher1 = nullptr;
  TComponent* HTTPSoapInvoker1 = nullptr;
  TComponent* WSDLHTMLPublish1 = nullptr;

  // The default action: the publisher's service-information routine answers.
  void WebModule1DefaultHandlerAction(TWebActionItem& sender, TWebRequest& request,
                                      TWebResponse& response, bool& handled);

protected:
  TWebActionItem::THandler FindActionHandler(std::string_view name) override;
};

}  // namespace norvo
