// Run-time descriptions of the native types that travel over SOAP: their kind, their native
// name, the unit that declares them and, for classes, their published members. The type
// registry gives these descriptions their XML names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  std::string name;       // native name: "String", "Integer", "TByteDynArray"
  std::string unitName;   // unit that declares it (default namespaces derive from it)
  TOrdType ordType = TOrdType::otNone;
  const TTypeInfo* elementType = nullptr;  // dynamic arrays
  int dimensions = 0;                      // dynamic arrays: 1 for a plain array
  const TClassInfo* classInfo = nullptr;   // classes

  // The value a slot of this type holds before anything is read into it.
  TValue EmptyValue() const;
};

class TRemotable;

// A published member of a remotable class, in declaration order.
struct TPropInfo {
  std::string name;
  const TTypeInfo* type = nullptr;
  bool stored = true;  // a member declared as not stored is written as an XML attribute
  std::function<TValue(const TRemotable&)> get;
  std::function<void(TRemotable&, TValue)> set;
};

struct TClassInfo {
  std::string name;
  std::string unitName;
  const TClassInfo* parent = nullptr;  // nullptr for a root class such as TRemotable
  std::vector<TPropInfo> properties;
  std::function<std::shared_ptr<TRemotable>()> create;  // empty for abstract classes
  const TTypeInfo* typeInfo = nullptr;                  // the class as a type

  bool InheritsFrom(const TClassInfo& base) const noexcept;
};

// Built-in scalar and array descriptors, created on first use.
namespace types {
const TTypeInfo* Boolean();
const TTypeInfo* ShortInt();
const TTypeInfo* Byte();
const TTypeInfo* SmallInt();
const TTypeInfo* Word();
const TTypeInfo* Integer();
const TTypeInfo* Cardinal();
const TTypeInfo* Int64();
const TTypeInfo* Single();
const TTypeInfo* Double();
const TTypeInfo* Extended();
const TTypeInfo* Currency();
const TTypeInfo* Char();
const TTypeInfo* WideChar();
const TTypeInfo* String();
const TTypeInfo* WideString();
const TTypeInfo* Variant();
const TTypeInfo* DateTime();
const TTypeInfo* ByteDynArray();
const TTypeInfo* WideStringDynArray();
}  // namespace types

// Describes a class type; the descriptor lives as long as the process.
const TTypeInfo* MakeClassType(const TClassInfo* classInfo);
// Describes a dynamic array type of one dimension.
const TTypeInfo* MakeDynArrayType(std::string name, std::string unitName,
                                  const TTypeInfo* elementType);

}  // namespace norvo
