// The built-in type descriptors and the helpers that describe program types.
#include "service/TypeInfo.h"

#include <deque>

#include "platform/ProcessLifetime.h"

namespace norvo {

// Supplies the constant descriptors of the built-in types and makes further ones while the program
// runs. A descriptor's kind, and for arrays its element, decide which empty value a slot starts
// with. Descriptors and names made at run time go into lists that only grow, so pointers and views
// into them stay good. A kind's number indexes the name table directly, so the table must keep the
// order of TTypeKind: tkInt64 is 16 and gives the seventeenth name.
const char* TypeKindName(TTypeKind kind) noexcept {
  static const char* const kNames[] = {
      "tkUnknown", "tkInteger", "tkChar",   "tkEnumeration", "tkFloat",     "tkString",
      "tkSet",     "tkClass",   "tkMethod", "tkWChar",       "tkLString",   "tkWString",
      "tkVariant", "tkArray",   "tkRecord", "tkInterface",   "tkInt64",     "tkDynArray"};
  return kNames[static_cast<int>(kind)];
}

TValue TTypeInfo::EmptyValue() const {
  switch (kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
      // kBoolean is described as an enumeration, so its empty value is an int32_t 0 and not a
      // bool.
      return TValue(int32_t{0});
    case TTypeKind::tkInt64:
      return TValue(int64_t{0});
    case TTypeKind::tkFloat:
      return TValue(0.0);
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
      return TValue(std::string());
    case TTypeKind::tkDynArray:
      // The element's ordType decides: kByteDynArray has an otUByte element and starts as a
      // TByteDynArray, while kWideStringDynArray has an otNone element and starts as an empty
      // TValueList.
      if (elementType && elementType->ordType == TOrdType::otUByte) return TValue(TByteDynArray());
      return TValue(TValueList());
    case TTypeKind::tkClass:
      return TValue(std::shared_ptr<TRemotable>());
    default:
      return TValue();
  }
}

bool TClassInfo::InheritsFrom(const TClassInfo& base) const noexcept {
  // The walk starts at the class itself, so a class inherits from itself. Classes are compared by
  // address, not by name.
  for (const TClassInfo* c = this; c; c = c->parent)
    if (c == &base) return true;
  return false;
}

namespace {
// Descriptors and names made at run time live here until the process ends; deques keep
// addresses.
std::deque<TTypeInfo>& MadeTypes() {
  static ProcessLifetime<std::deque<TTypeInfo>> made;
  return *made;
}

// The view points into the stored string. A short text may sit inside the string object itself, so
// a container that moved its elements would break earlier views.
std::string_view KeepName(std::string_view name) {
  static ProcessLifetime<std::deque<std::string>> names;
  return names->emplace_back(name);
}

constexpr TTypeInfo Scalar(TTypeKind kind, std::string_view name,
                           TOrdType ord = TOrdType::otNone) {
  return {.kind = kind, .name = name, .unitName = "System", .ordType = ord};
}
}  // namespace

// Each call makes a new descriptor, and the registry tells class descriptors apart by address, so
// keep the pointer rather than calling again. The class info is not copied and must outlive the
// descriptor.
const TTypeInfo* MakeClassType(const TClassInfo* classInfo) {
  return &MadeTypes().emplace_back(ClassType(*classInfo));
}

const TTypeInfo* MakeDynArrayType(std::string_view name, std::string_view unitName,
                                  const TTypeInfo* elementType) {
  return &MadeTypes().emplace_back(DynArrayType(KeepName(name), KeepName(unitName), elementType));
}

namespace types {
// The extern declarations in the header give these constants external linkage; without them
// constexpr would make each one local to this file.
constexpr TTypeInfo kBoolean = Scalar(TTypeKind::tkEnumeration, "Boolean", TOrdType::otUByte);
constexpr TTypeInfo kShortInt = Scalar(TTypeKind::tkInteger, "ShortInt", TOrdType::otSByte);
constexpr TTypeInfo kByte = Scalar(TTypeKind::tkInteger, "Byte", TOrdType::otUByte);
constexpr TTypeInfo kSmallInt = Scalar(TTypeKind::tkInteger, "SmallInt", TOrdType::otSWord);
constexpr TTypeInfo kWord = Scalar(TTypeKind::tkInteger, "Word", TOrdType::otUWord);
constexpr TTypeInfo kInteger = Scalar(TTypeKind::tkInteger, "Integer", TOrdType::otSLong);
constexpr TTypeInfo kCardinal = Scalar(TTypeKind::tkInteger, "Cardinal", TOrdType::otULong);
constexpr TTypeInfo kInt64 = Scalar(TTypeKind::tkInt64, "Int64");
constexpr TTypeInfo kSingle = Scalar(TTypeKind::tkFloat, "Single");
constexpr TTypeInfo kDouble = Scalar(TTypeKind::tkFloat, "Double");
constexpr TTypeInfo kExtended = Scalar(TTypeKind::tkFloat, "Extended");
constexpr TTypeInfo kCurrency = Scalar(TTypeKind::tkFloat, "Currency");
constexpr TTypeInfo kChar = Scalar(TTypeKind::tkChar, "Char", TOrdType::otUByte);
constexpr TTypeInfo kWideChar = Scalar(TTypeKind::tkWChar, "WideChar", TOrdType::otUWord);
constexpr TTypeInfo kString = Scalar(TTypeKind::tkLString, "String");
constexpr TTypeInfo kWideString = Scalar(TTypeKind::tkWString, "WideString");
constexpr TTypeInfo kVariant = Scalar(TTypeKind::tkVariant, "Variant");
constexpr TTypeInfo kDateTime = Scalar(TTypeKind::tkFloat, "TDateTime");
constexpr TTypeInfo kByteDynArray = DynArrayType("TByteDynArray", "Types", &kByte);
constexpr TTypeInfo kWideStringDynArray =
    DynArrayType("TWideStringDynArray", "Types", &kWideString);
}  // namespace types

}  // namespace norvo
