// Port table of an interface's WSDL document.
#include "publish/PortTable.h"

#include "platform/IniText.h"

namespace norvo {

// Looks for the interface's section in the administration file and falls back to a built-in port.
// A section without entries still counts as found and gives an empty table.
TWsdlPortTable PortTableFor(const std::string& intfName, const std::string& baseUrl,
                            const std::string& adminFile) {
  if (std::optional<std::string> text = ReadAdminFile(adminFile)) {
    const std::vector<TIniSection> sections = ParseIniText(*text);
    if (const TIniSection* section = FindIniSection(sections, intfName)) {
      TWsdlPortTable ports;
      for (const TIniEntry& e : section->entries) ports.push_back({e.name, e.value});
      return ports;
    }
  }
  // "IStock" gives port "IStockPort" at baseUrl + "/soap/IStock".
  return {{intfName + "Port", baseUrl + "/soap/" + intfName}};
}

}  // namespace norvo
