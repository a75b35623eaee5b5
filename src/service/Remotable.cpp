// Class descriptions of the remotable bases.
#include "service/Remotable.h"

namespace norvo {

const TClassInfo& TRemotable::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c;
    c.name = "TRemotable";
    c.unitName = "InvokeRegistry";
    return c;
  }();
  return info;
}

const TClassInfo& ERemotableException::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo c;
    c.name = "ERemotableException";
    c.unitName = "InvokeRegistry";
    return c;
  }();
  static const bool typed = (info.typeInfo = MakeClassType(&info), true);
  (void)typed;
  return info;
}

const TClassInfo& ERemotableException::RemotableClassInfo() const noexcept {
  return StaticClassInfo();
}

}  // namespace norvo
