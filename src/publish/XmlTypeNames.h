// XML names of native types as the descriptions print them, read from the type registry
// without adding to it (the registry is read-only once the program has started).
#pragma once

#include <optional>
#include <string_view>

#include "service/TypeRegistry.h"

namespace norvo {

// The name of the type's first registration (a class's external name when one is set);
// nullopt for no type or a type the registry does not know.
std::optional<TXmlTypeName> RegisteredXmlTypeName(const TTypeInfo* type);

// One of the XML Schema namespaces (1999, 2000/10, 2001).
bool IsXsdNamespace(std::string_view uri) noexcept;

}  // namespace norvo
