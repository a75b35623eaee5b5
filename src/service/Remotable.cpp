// Class descriptions of the remotable bases.
#include "service/Remotable.h"

#include "platform/ProcessLifetime.h"

namespace norvo {

const TClassInfo& TRemotable::StaticClassInfo() {
  static const ProcessLifetime<TClassInfo> info([] {
    TClassInfo c;
    c.name = "TRemotable";
    c.unitName = "InvokeRegistry";
    return c;
  }());
  return *info;
}

const TClassInfo& ERemotableException::StaticClassInfo() {
  static ProcessLifetime<TClassInfo> info([] {
    TClassInfo c;
    c.name = "ERemotableException";
    c.unitName = "InvokeRegistry";
    return c;
  }());
  static const bool typed = (info->typeInfo = MakeClassType(info.Get()), true);
  (void)typed;
  return *info;
}

const TClassInfo& ERemotableException::RemotableClassInfo() const noexcept {
  return StaticClassInfo();
}

}  // namespace norvo
