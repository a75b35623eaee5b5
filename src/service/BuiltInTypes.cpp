// Built-in type entries. Their order matters: the first entry of a type gives its XML name
// when writing, and the first entry of a name gives its type when reading.
#include "service/BuiltInTypes.h"

#include "service/Remotable.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"

namespace norvo {

namespace {
// Classes for the XML Schema date and time types; values of these never occur in this
// service's requests, but the names must resolve to them.
#define NORVO_XS_CLASS(Name)                                                     \
  extern const TTypeInfo k##Name##Type;                                          \
  constexpr TClassInfo k##Name{.name = #Name, .unitName = "XSBuiltIns",          \
                               .parent = &kTRemotableClass, .typeInfo = &k##Name##Type}; \
  constexpr TTypeInfo k##Name##Type = ClassType(k##Name);
NORVO_XS_CLASS(TXSTime)
NORVO_XS_CLASS(TXSDate)
NORVO_XS_CLASS(TXSDateTime)
NORVO_XS_CLASS(TXSDuration)
NORVO_XS_CLASS(TXSDecimal)
NORVO_XS_CLASS(TXSHexBinary)
#undef NORVO_XS_CLASS

constexpr std::string_view kXsd = kXsdNamespace;

constexpr TRemRegEntry Info(const TTypeInfo* type, std::string_view uri, std::string_view name) {
  return {.type = type, .uri = uri, .name = name};
}

// Scalar classes: registered with the scalar flag.
constexpr TRemRegEntry ScalarClass(const TTypeInfo& type, std::string_view name) {
  return {.type = &type, .uri = kXsd, .name = name, .isScalar = true};
}

using namespace types;

constexpr TRemRegEntry kBuiltIns[] = {
    Info(Boolean(), kXsd, "boolean"),
    Info(ShortInt(), kXsd, "byte"),
    Info(Byte(), kXsd, "unsignedByte"),
    Info(SmallInt(), kXsd, "short"),
    Info(Word(), kXsd, "unsignedShort"),
    Info(Integer(), kXsd, "int"),
    Info(Cardinal(), kXsd, "unsignedInt"),
    Info(Int64(), kXsd, "long"),
    Info(Single(), kXsd, "float"),
    Info(Double(), kXsd, "double"),
    Info(Extended(), kXsd, "double"),
    Info(Currency(), kXsd, "double"),
    Info(String(), kXsd, "string"),
    Info(String(), kXsd, "anyURI"),
    Info(String(), kXsd, "ENTITY"),
    Info(String(), kXsd, "ENTITIES"),
    Info(String(), kXsd, "gDay"),
    Info(String(), kXsd, "gMonth"),
    Info(String(), kXsd, "gMonthDay"),
    Info(String(), kXsd, "gYear"),
    Info(String(), kXsd, "gYearMonth"),
    Info(String(), kXsd, "ID"),
    Info(String(), kXsd, "IDREF"),
    Info(String(), kXsd, "IDREFS"),
    Info(String(), kXsd, "language"),
    Info(String(), kXsd, "Name"),
    Info(String(), kXsd, "NMTOKEN"),
    Info(String(), kXsd, "NMTOKENS"),
    Info(String(), kXsd, "normalizedString"),
    Info(String(), kXsd, "NOTATION"),
    Info(String(), kXsd, "NCName"),
    Info(String(), kXsd, "QName"),
    Info(String(), kXsd, "token"),
    Info(WideString(), kXsd, "string"),
    Info(Char(), kXsd, "string"),
    Info(WideChar(), kXsd, "string"),
    Info(Variant(), kXsd, "anyType"),
    Info(ByteDynArray(), kXsd, "base64Binary"),
    Info(ByteDynArray(), kSoapEncodingNamespace, "base64"),
    Info(ByteDynArray(), kToolkitTypesNamespace, "TByteDynArray"),
    Info(WideStringDynArray(), kToolkitTypesNamespace, "TWideStringDynArray"),
    ScalarClass(kTXSTimeType, "time"),
    ScalarClass(kTXSDateType, "date"),
    ScalarClass(kTXSDateTimeType, "dateTime"),
    ScalarClass(kTXSDurationType, "duration"),
    ScalarClass(kTXSDecimalType, "decimal"),
    ScalarClass(kTXSHexBinaryType, "hexBinary"),
    Info(DateTime(), kXsd, "dateTime"),
};
}  // namespace

const TClassInfo& XSDateTimeClass() { return kTXSDateTime; }

std::span<const TRemRegEntry> BuiltInTypeEntries() { return kBuiltIns; }

}  // namespace norvo
