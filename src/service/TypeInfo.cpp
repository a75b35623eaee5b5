// The built-in type descriptors and the helpers that describe program types.
#include "service/TypeInfo.h"

#include <deque>

#include "platform/ProcessLifetime.h"

namespace norvo {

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
      if (elementType && elementType->ordType == TOrdType::otUByte) return TValue(TByteDynArray());
      return TValue(TValueList());
    case TTypeKind::tkClass:
      return TValue(std::shared_ptr<TRemotable>());
    default:
      return TValue();
  }
}

bool TClassInfo::InheritsFrom(const TClassInfo& base) const noexcept {
  for (const TClassInfo* c = this; c; c = c->parent)
    if (c == &base) return true;
  return false;
}

namespace {
// Descriptors made at run time live here until the process ends; a deque keeps addresses.
std::deque<TTypeInfo>& MadeTypes() {
  static ProcessLifetime<std::deque<TTypeInfo>> made;
  return *made;
}

TTypeInfo Scalar(TTypeKind kind, const char* name, TOrdType ord = TOrdType::otNone) {
  TTypeInfo t;
  t.kind = kind;
  t.name = name;
  t.unitName = "System";
  t.ordType = ord;
  return t;
}
}  // namespace

const TTypeInfo* MakeClassType(const TClassInfo* classInfo) {
  TTypeInfo t;
  t.kind = TTypeKind::tkClass;
  t.name = classInfo->name;
  t.unitName = classInfo->unitName;
  t.classInfo = classInfo;
  return &MadeTypes().emplace_back(std::move(t));
}

const TTypeInfo* MakeDynArrayType(std::string name, std::string unitName,
                                  const TTypeInfo* elementType) {
  TTypeInfo t;
  t.kind = TTypeKind::tkDynArray;
  t.name = std::move(name);
  t.unitName = std::move(unitName);
  t.elementType = elementType;
  t.dimensions = 1;
  return &MadeTypes().emplace_back(std::move(t));
}

namespace types {
#define NORVO_SCALAR(Fn, ...)                                          \
  const TTypeInfo* Fn() {                                              \
    static const ProcessLifetime<TTypeInfo> info(Scalar(__VA_ARGS__)); \
    return info.Get();                                                 \
  }
NORVO_SCALAR(Boolean, TTypeKind::tkEnumeration, "Boolean", TOrdType::otUByte)
NORVO_SCALAR(ShortInt, TTypeKind::tkInteger, "ShortInt", TOrdType::otSByte)
NORVO_SCALAR(Byte, TTypeKind::tkInteger, "Byte", TOrdType::otUByte)
NORVO_SCALAR(SmallInt, TTypeKind::tkInteger, "SmallInt", TOrdType::otSWord)
NORVO_SCALAR(Word, TTypeKind::tkInteger, "Word", TOrdType::otUWord)
NORVO_SCALAR(Integer, TTypeKind::tkInteger, "Integer", TOrdType::otSLong)
NORVO_SCALAR(Cardinal, TTypeKind::tkInteger, "Cardinal", TOrdType::otULong)
NORVO_SCALAR(Int64, TTypeKind::tkInt64, "Int64")
NORVO_SCALAR(Single, TTypeKind::tkFloat, "Single")
NORVO_SCALAR(Double, TTypeKind::tkFloat, "Double")
NORVO_SCALAR(Extended, TTypeKind::tkFloat, "Extended")
NORVO_SCALAR(Currency, TTypeKind::tkFloat, "Currency")
NORVO_SCALAR(Char, TTypeKind::tkChar, "Char", TOrdType::otUByte)
NORVO_SCALAR(WideChar, TTypeKind::tkWChar, "WideChar", TOrdType::otUWord)
NORVO_SCALAR(String, TTypeKind::tkLString, "String")
NORVO_SCALAR(WideString, TTypeKind::tkWString, "WideString")
NORVO_SCALAR(Variant, TTypeKind::tkVariant, "Variant")
NORVO_SCALAR(DateTime, TTypeKind::tkFloat, "TDateTime")
#undef NORVO_SCALAR

const TTypeInfo* ByteDynArray() {
  static const TTypeInfo* info = MakeDynArrayType("TByteDynArray", "Types", Byte());
  return info;
}

const TTypeInfo* WideStringDynArray() {
  static const TTypeInfo* info = MakeDynArrayType("TWideStringDynArray", "Types", WideString());
  return info;
}
}  // namespace types

}  // namespace norvo
