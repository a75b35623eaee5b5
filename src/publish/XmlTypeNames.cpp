// Registry lookups for the service description.
#include "publish/XmlTypeNames.h"

#include "service/XmlNames.h"

namespace norvo {

std::optional<TXmlTypeName> RegisteredXmlTypeName(const TTypeInfo* type) {
  TRemotableTypeRegistry& registry = RemTypeRegistry();
  if (!type || !registry.IsRegistered(type)) return std::nullopt;
  return registry.TypeInfoToXSD(type);  // known, so nothing is registered here
}

bool IsXsdNamespace(std::string_view uri) noexcept {
  return uri == kXsdNamespace || uri == kXsdNamespace1999 || uri == kXsdNamespace2000;
}

}  // namespace norvo
