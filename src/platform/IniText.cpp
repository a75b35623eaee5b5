// Line-by-line reading of INI text.
#include "platform/IniText.h"

#include "platform/Text.h"

namespace norvo {

// Cuts the text into lines and puts each entry under the section opened last. A repeated header
// opens another section of the same name, and the lookup returns the first, so the later one's
// entries stay hidden from it.
std::vector<TIniSection> ParseIniText(std::string_view text) {
  std::vector<TIniSection> sections;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimControl(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      sections.push_back({std::string(TrimControl(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    // A header without its closing bracket lands here too: "[a=b" becomes an entry named "[a".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || sections.empty()) continue;
    sections.back().entries.push_back({std::string(TrimControl(line.substr(0, eq))),
                                       std::string(TrimControl(line.substr(eq + 1)))});
  }
  return sections;
}

const TIniSection* FindIniSection(const std::vector<TIniSection>& sections, std::string_view name) {
  // The result points into `sections`, so it is valid only while that vector lives unchanged.
  for (const TIniSection& s : sections)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

}  // namespace norvo
