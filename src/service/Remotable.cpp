// Class descriptions of the remotable bases.
#include "service/Remotable.h"

namespace norvo {

// Defines the constant class descriptions of the two remotable bases and returns them by
// reference, so other descriptions can link to them as parent.
constexpr TClassInfo kTRemotableClass{.name = "TRemotable", .unitName = "InvokeRegistry"};

namespace {
extern const TTypeInfo kERemotableExceptionType;
constexpr TClassInfo kERemotableExceptionClass{.name = "ERemotableException",
                                               .unitName = "InvokeRegistry",
                                               .typeInfo = &kERemotableExceptionType};
constexpr TTypeInfo kERemotableExceptionType = ClassType(kERemotableExceptionClass);
}  // namespace

const TClassInfo& TRemotable::StaticClassInfo() { return kTRemotableClass; }

const TClassInfo& ERemotableException::StaticClassInfo() { return kERemotableExceptionClass; }

// Being virtual, this lets a derived exception supply its own description when handled through a
// base reference.
const TClassInfo& ERemotableException::RemotableClassInfo() const noexcept {
  return StaticClassInfo();
}

}  // namespace norvo
