// INI text as the administration file holds it: sections of name=value entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvo {

struct TIniEntry {
  std::string name;
  std::string value;
};

struct TIniSection {
  std::string name;
  std::vector<TIniEntry> entries;  // in file order
};

// Each line is trimmed; empty lines and lines starting with ";" are skipped; "[name]"
// starts a section (name trimmed); a line holding "=" is split at its first "=" into a
// trimmed name and value and belongs to the current section. Lines before the first
// section and lines without "=" are ignored. Lines end at CR LF, LF or CR.
std::vector<TIniSection> ParseIniText(std::string_view text);

// The first section whose name equals `name` ignoring ASCII case, or nullptr.
const TIniSection* FindIniSection(const std::vector<TIniSection>& sections, std::string_view name);

}  // namespace norvo
