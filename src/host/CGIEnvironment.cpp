// CGI variable lookup over a copy of the environment.
#include "host/CGIEnvironment.h"

#include <cstring>

#include "platform/Text.h"

extern char** environ;

namespace norvo {

TCGIEnvironment TCGIEnvironment::FromProcess() {
  std::vector<TVariable> vars;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    vars.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return TCGIEnvironment(std::move(vars));
}

std::string TCGIEnvironment::Get(std::string_view name) const {
  if (name.empty()) return {};
  for (const auto& v : variables_)
    if (v.first == name) return v.second;
  for (const auto& v : variables_)
    if (SameText(v.first, name)) return v.second;
  return {};
}

}  // namespace norvo
