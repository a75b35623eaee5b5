// WebDispatch settings read from a stored description.
#include "host/WebDispatch.h"

#include "platform/Exception.h"

namespace norvo {

// Fills the method type and path pattern of a dispatching component from its stored properties. A
// property that is stored with empty text still counts as stored and replaces the current value
// or, for the method type, raises EReadError.
void TWebDispatchSettings::Read(const TComponentDescription& description) {
  if (description.HasProperty("WebDispatch.MethodType")) {
    const std::string_view name = description.Property("WebDispatch.MethodType");
    if (!MethodTypeFromName(name, methodType))
      throw EReadError("Invalid property value " + std::string(name));
  }
  if (description.HasProperty("WebDispatch.PathInfo"))
    pathInfo.SetPattern(std::string(description.Property("WebDispatch.PathInfo")));
}

TDispatchingComponent::TDispatchingComponent(const TComponentDescription& description,
                                             TMethodType defaultMethodType)
    : TComponent(description) {
  // The default must be set before Read, which would otherwise have its stored value overwritten.
  webDispatch_.methodType = defaultMethodType;
  webDispatch_.Read(description);
}

}  // namespace norvo
