// Stored descriptions of web modules: the action items and the components with their
// property settings, kept as constant tables in the program and read when a module is
// created. Properties are text as stored ("soap*", "mtAny", "[soSendMultiRefObj]").
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/MethodType.h"

namespace norvo {

struct TPropertySetting {
  std::string_view name;   // dotted for nested settings: "WebDispatch.PathInfo"
  std::string_view value;
};

struct TComponentDescription {
  std::string_view className;
  std::string_view name;
  std::span<const TPropertySetting> properties;

  // The stored text of a property, or `fallback` when it is not stored.
  std::string_view Property(std::string_view propertyName, std::string_view fallback = {}) const;
  bool HasProperty(std::string_view propertyName) const;
};

struct TActionDescription {
  std::string_view name;
  std::string_view pathInfo;
  TMethodType methodType = mtAny;
  bool enabled = true;
  bool isDefault = false;
  std::string_view onAction;  // handler name, resolved by the module; empty for none
};

struct TModuleDescription {
  std::string_view resourceName;  // the module's class name, e.g. "TWM1"
  std::span<const TActionDescription> actions;
  std::span<const TComponentDescription> components;  // in placement order
};

// The descriptions linked into one unit, looked up by resource name.
using TModuleResources = std::span<const TModuleDescription* const>;

// The description named `resourceName`; EResNotFound "Resource %s not found" when absent.
const TModuleDescription& FindModuleResource(TModuleResources resources,
                                             std::string_view resourceName);

// "[a, b]" -> {"a", "b"}; "[]" or empty -> {}.
std::vector<std::string> ParseSetProperty(std::string_view text);
// "True"/"False" in any letter case; anything else gives `fallback`.
bool ParseBooleanProperty(std::string_view text, bool fallback);

}  // namespace norvo
