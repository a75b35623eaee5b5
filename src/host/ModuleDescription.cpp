// Lookup of stored module descriptions and of their property texts.
#include "host/ModuleDescription.h"

#include "host/WebExceptions.h"
#include "platform/Text.h"

namespace norvo {

// Searches the constant description tables in order and takes the first name that matches in any
// letter case: a module by resource name, a property within its component. Property values stay
// plain text. ParseSetProperty and ParseBooleanProperty turn such text into a list or a flag.
std::string_view TComponentDescription::Property(std::string_view propertyName,
                                                 std::string_view fallback) const {
  for (const TPropertySetting& p : properties)
    if (SameText(p.name, propertyName)) return p.value;
  return fallback;
}

// Tells a property stored with empty text from one that is not stored, which Property with its
// default fallback cannot do.
bool TComponentDescription::HasProperty(std::string_view propertyName) const {
  for (const TPropertySetting& p : properties)
    if (SameText(p.name, propertyName)) return true;
  return false;
}

const TModuleDescription& FindModuleResource(TModuleResources resources,
                                             std::string_view resourceName) {
  // Null slots in the table are skipped. The result refers to the table's own description and is
  // not a copy.
  for (const TModuleDescription* d : resources)
    if (d && SameText(d->resourceName, resourceName)) return *d;
  throw EResNotFound("Resource " + std::string(resourceName) + " not found");
}

std::vector<std::string> ParseSetProperty(std::string_view text) {
  text = TrimControl(text);
  // Each bracket is dropped independently, so "a, b" parses like "[a, b]".
  if (!text.empty() && text.front() == '[') text.remove_prefix(1);
  if (!text.empty() && text.back() == ']') text.remove_suffix(1);
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = TrimControl(text.substr(0, comma));
    // Empty items vanish: "[a,,b]" gives "a" and "b".
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

bool ParseBooleanProperty(std::string_view text, bool fallback) {
  if (SameText(TrimControl(text), "True")) return true;
  if (SameText(TrimControl(text), "False")) return false;
  return fallback;
}

}  // namespace norvo
