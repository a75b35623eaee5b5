// The [Service] section of the administration file.
#include "service/ServiceSettings.h"

#include <exception>
#include <optional>

#include "platform/AdminFile.h"
#include "platform/IniText.h"
#include "platform/Text.h"

namespace norvo {

namespace {
// Turns the administration file's text into a TServiceSettings, and those settings into the
// FileConfinement that file operations obey. Absent text yields defaults, while a failed read is
// carried as a flag that ends in an unusable confinement.
constexpr std::string_view kSection = "Service";
}  // namespace

TServiceSettings ServiceSettingsFromText(std::string_view iniText) {
  TServiceSettings settings;
  const std::vector<TIniSection> sections = ParseIniText(iniText);
  const TIniSection* section = FindIniSection(sections, kSection);
  if (!section) return settings;
  for (const TIniEntry& e : section->entries) {
    // A later entry of the same name overwrites an earlier one. Switches compare with exactly "1",
    // so "true" turns one off.
    if (SameText(e.name, "Root"))
      settings.root = e.value;
    else if (SameText(e.name, "ReadOnly"))
      settings.readOnly = e.value == "1";
    else if (SameText(e.name, "MultiRefsInBody"))
      settings.multiRefsInBody = e.value == "1";
    else if (SameText(e.name, "StrictWsdl"))
      settings.strictWsdl = e.value == "1";
  }
  return settings;
}

TServiceSettings ReadServiceSettings(const std::string& adminFile) {
  std::optional<std::string> text;
  try {
    text = ReadAdminFile(adminFile);
  } catch (const std::exception&) {
    TServiceSettings settings;
    settings.unreadable = true;
    return settings;
  }
  return text ? ServiceSettingsFromText(*text) : TServiceSettings{};
}

FileConfinement ConfinementFor(const TServiceSettings& settings) {
  // Checked first, because root is empty here and would otherwise give an unconfined result.
  if (settings.unreadable) return FileConfinement::Unusable();
  FileConfinement confinement =
      settings.root.empty() ? FileConfinement() : FileConfinement::Beneath(settings.root);
  // Applies with or without a root.
  confinement.SetReadOnly(settings.readOnly);
  return confinement;
}

}  // namespace norvo
