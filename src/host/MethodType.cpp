// Method text and stored names to TMethodType.
#include "host/MethodType.h"

#include "platform/Text.h"

namespace norvo {

// Maps request method text and stored enumeration names to TMethodType by comparing them with
// fixed names in any letter case. An unknown method such as "DELETE" becomes mtAny, while an
// unknown enumeration name is reported as false.
TMethodType MethodTypeFromText(std::string_view method) noexcept {
  if (SameText(method, "GET")) return mtGet;
  if (SameText(method, "PUT")) return mtPut;
  if (SameText(method, "POST")) return mtPost;
  if (SameText(method, "HEAD")) return mtHead;
  return mtAny;
}

bool MethodTypeFromName(std::string_view name, TMethodType& out) noexcept {
  static constexpr struct {
    std::string_view name;
    TMethodType value;
  } kNames[] = {
      {"mtAny", mtAny}, {"mtGet", mtGet}, {"mtPut", mtPut}, {"mtPost", mtPost}, {"mtHead", mtHead},
  };
  for (const auto& n : kNames)
    if (SameText(n.name, name)) {
      out = n.value;
      return true;
    }
  // The caller's `out` is left untouched here, so its earlier value survives an unknown name.
  return false;
}

}  // namespace norvo
