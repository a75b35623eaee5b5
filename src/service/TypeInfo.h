// Run-time descriptions of the native types that travel over SOAP: their kind, their native
// name, the unit that declares them and, for classes, their published members. The type
// registry gives these descriptions their XML names. Descriptions are constant data, so
// the program's own types cost nothing at start-up; names are views of literals.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "service/Value.h"

namespace norvo {

enum class TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray
};

// Name of a kind as shown to people, e.g. "tkLString".
const char* TypeKindName(TTypeKind kind) noexcept;

// Width and signedness of an ordinal type.
enum class TOrdType { otNone, otSByte, otUByte, otSWord, otUWord, otSLong, otULong };

struct TClassInfo;

struct TTypeInfo {
  TTypeKind kind = TTypeKind::tkUnknown;
  std::string_view name{};      // native name: "String", "Integer", "TByteDynArray"
  std::string_view unitName{};  // unit that declares it (default namespaces derive from it)
  TOrdType ordType = TOrdType::otNone;
  const TTypeInfo* elementType = nullptr;  // dynamic arrays
  int dimensions = 0;                      // dynamic arrays: 1 for a plain array
  const TClassInfo* classInfo = nullptr;   // classes

  // The value a slot of this type holds before anything is read into it.
  TValue EmptyValue() const;
};

class TRemotable;

// An external (XML) name registered for an internal one.
struct TExternalName {
  std::string_view internal{};
  std::string_view external{};
};

// A published member of a remotable class, in declaration order.
struct TPropInfo {
  std::string_view name{};
  const TTypeInfo* type = nullptr;
  bool stored = true;  // a member declared as not stored is written as an XML attribute
  TValue (*get)(const TRemotable&) = nullptr;  // null for classes that are only described
  void (*set)(TRemotable&, TValue) = nullptr;
};

struct TClassInfo {
  std::string_view name{};
  std::string_view unitName{};
  const TClassInfo* parent = nullptr;  // nullptr for a root class such as TRemotable
  std::span<const TPropInfo> properties{};
  std::shared_ptr<TRemotable> (*create)() = nullptr;  // null for abstract classes
  const TTypeInfo* typeInfo = nullptr;                // the class as a type

  bool InheritsFrom(const TClassInfo& base) const noexcept;
};

// Built-in scalar and array descriptors (constant data; their addresses are constants too,
// so other tables can point to them).
namespace types {
extern const TTypeInfo kBoolean;
extern const TTypeInfo kShortInt;
extern const TTypeInfo kByte;
extern const TTypeInfo kSmallInt;
extern const TTypeInfo kWord;
extern const TTypeInfo kInteger;
extern const TTypeInfo kCardinal;
extern const TTypeInfo kInt64;
extern const TTypeInfo kSingle;
extern const TTypeInfo kDouble;
extern const TTypeInfo kExtended;
extern const TTypeInfo kCurrency;
extern const TTypeInfo kChar;
extern const TTypeInfo kWideChar;
extern const TTypeInfo kString;
extern const TTypeInfo kWideString;
extern const TTypeInfo kVariant;
extern const TTypeInfo kDateTime;
extern const TTypeInfo kByteDynArray;
extern const TTypeInfo kWideStringDynArray;
constexpr const TTypeInfo* Boolean() { return &kBoolean; }
constexpr const TTypeInfo* ShortInt() { return &kShortInt; }
constexpr const TTypeInfo* Byte() { return &kByte; }
constexpr const TTypeInfo* SmallInt() { return &kSmallInt; }
constexpr const TTypeInfo* Word() { return &kWord; }
constexpr const TTypeInfo* Integer() { return &kInteger; }
constexpr const TTypeInfo* Cardinal() { return &kCardinal; }
constexpr const TTypeInfo* Int64() { return &kInt64; }
constexpr const TTypeInfo* Single() { return &kSingle; }
constexpr const TTypeInfo* Double() { return &kDouble; }
constexpr const TTypeInfo* Extended() { return &kExtended; }
constexpr const TTypeInfo* Currency() { return &kCurrency; }
constexpr const TTypeInfo* Char() { return &kChar; }
constexpr const TTypeInfo* WideChar() { return &kWideChar; }
constexpr const TTypeInfo* String() { return &kString; }
constexpr const TTypeInfo* WideString() { return &kWideString; }
constexpr const TTypeInfo* Variant() { return &kVariant; }
constexpr const TTypeInfo* DateTime() { return &kDateTime; }
constexpr const TTypeInfo* ByteDynArray() { return &kByteDynArray; }
constexpr const TTypeInfo* WideStringDynArray() { return &kWideStringDynArray; }
}  // namespace types

// A class type's descriptor as constant data.
constexpr TTypeInfo ClassType(const TClassInfo& classInfo) {
  return {.kind = TTypeKind::tkClass, .name = classInfo.name, .unitName = classInfo.unitName,
          .classInfo = &classInfo};
}
// A one-dimensional dynamic array type's descriptor as constant data.
constexpr TTypeInfo DynArrayType(std::string_view name, std::string_view unitName,
                                 const TTypeInfo* elementType) {
  return {.kind = TTypeKind::tkDynArray, .name = name, .unitName = unitName,
          .elementType = elementType, .dimensions = 1};
}

// Descriptors of types made while the program runs (tests, types described on the fly);
// they and their names live as long as the process.
const TTypeInfo* MakeClassType(const TClassInfo* classInfo);
const TTypeInfo* MakeDynArrayType(std::string_view name, std::string_view unitName,
                                  const TTypeInfo* elementType);

}  // namespace norvo
