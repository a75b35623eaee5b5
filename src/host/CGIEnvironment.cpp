// CGI variable lookup over the environment's strings or a given list.
#include "host/CGIEnvironment.h"

#include <cstring>

#include "platform/CgiProcess.h"
#include "platform/Text.h"

namespace norvo {

namespace {
template <class Variables>
std::string Find(const Variables& variables, std::string_view name) {
  // An exact match anywhere in the list must win over a case-folded one that comes earlier, hence
  // two passes rather than one. Among duplicates, the first in list order is returned.
  for (const auto& v : variables)
    if (v.first == name) return std::string(v.second);
  for (const auto& v : variables)
    if (v.first.size() == name.size() && SameText(v.first, name)) return std::string(v.second);
  return {};
}
}  // namespace

TCGIEnvironment TCGIEnvironment::Borrowing(char** entries) {
  TCGIEnvironment environment;
  std::size_t count = 0;
  for (char** e = entries; e && *e; ++e) ++count;
  environment.borrowed_.reserve(count);
  for (char** e = entries; e && *e; ++e) {
    // The split is at the first '=', so "QUERY_STRING=a=b" gives the value "a=b". An entry without
    // '=' is skipped.
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    environment.borrowed_.emplace_back(std::string_view(*e, static_cast<size_t>(eq - *e)),
                                       std::string_view(eq + 1));
  }
  return environment;
}

TCGIEnvironment TCGIEnvironment::FromProcess() { return Borrowing(ProcessEnvironment()); }

std::string TCGIEnvironment::Get(std::string_view name) const {
  if (name.empty()) return {};
  // Each way of building the object fills at most one of the two lists; when both are empty, the
  // lookup yields empty text.
  return owned_.empty() ? Find(borrowed_, name) : Find(owned_, name);
}

}  // namespace norvo
