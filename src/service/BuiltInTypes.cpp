// Built-in type entries. Their order matters: the first entry of a type gives its XML name
// when writing, and the first entry of a name gives its type when reading.
#include "service/BuiltInTypes.h"

#include <deque>

#include "platform/ProcessLifetime.h"
#include "service/Remotable.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"

namespace norvo {

namespace {
// Classes for the XML Schema date and time types; values of these never occur in this
// service's requests, but the names must resolve to them.
const TClassInfo& XSClass(const char* name) {
  static ProcessLifetime<std::deque<TClassInfo>> classes;
  for (const TClassInfo& c : *classes)
    if (c.name == name) return c;
  TClassInfo& c = classes->emplace_back();
  c.name = name;
  c.unitName = "XSBuiltIns";
  c.parent = &TRemotable::StaticClassInfo();
  c.typeInfo = MakeClassType(&c);
  return c;
}
}  // namespace

const TClassInfo& XSDateTimeClass() { return XSClass("TXSDateTime"); }

void RegisterBuiltInTypes(TRemotableTypeRegistry& r) {
  const std::string xsd = kXsdNamespace;
  r.RegisterXSInfo(types::Boolean(), xsd, "boolean");
  r.RegisterXSInfo(types::ShortInt(), xsd, "byte");
  r.RegisterXSInfo(types::Byte(), xsd, "unsignedByte");
  r.RegisterXSInfo(types::SmallInt(), xsd, "short");
  r.RegisterXSInfo(types::Word(), xsd, "unsignedShort");
  r.RegisterXSInfo(types::Integer(), xsd, "int");
  r.RegisterXSInfo(types::Cardinal(), xsd, "unsignedInt");
  r.RegisterXSInfo(types::Int64(), xsd, "long");
  r.RegisterXSInfo(types::Single(), xsd, "float");
  r.RegisterXSInfo(types::Double(), xsd, "double");
  r.RegisterXSInfo(types::Extended(), xsd, "double");
  r.RegisterXSInfo(types::Currency(), xsd, "double");
  for (const char* name :
       {"string", "anyURI", "ENTITY", "ENTITIES", "gDay", "gMonth", "gMonthDay", "gYear",
        "gYearMonth", "ID", "IDREF", "IDREFS", "language", "Name", "NMTOKEN", "NMTOKENS",
        "normalizedString", "NOTATION", "NCName", "QName", "token"})
    r.RegisterXSInfo(types::String(), xsd, name);
  r.RegisterXSInfo(types::WideString(), xsd, "string");
  r.RegisterXSInfo(types::Char(), xsd, "string");
  r.RegisterXSInfo(types::WideChar(), xsd, "string");
  r.RegisterXSInfo(types::Variant(), xsd, "anyType");
  r.RegisterXSInfo(types::ByteDynArray(), xsd, "base64Binary");
  r.RegisterXSInfo(types::ByteDynArray(), kSoapEncodingNamespace, "base64");
  r.RegisterXSInfo(types::ByteDynArray(), kToolkitTypesNamespace, "TByteDynArray");
  r.RegisterXSInfo(types::WideStringDynArray(), kToolkitTypesNamespace, "TWideStringDynArray");
  r.RegisterXSClass(XSClass("TXSTime"), xsd, "time", "", true);
  r.RegisterXSClass(XSClass("TXSDate"), xsd, "date", "", true);
  r.RegisterXSClass(XSDateTimeClass(), xsd, "dateTime", "", true);
  r.RegisterXSClass(XSClass("TXSDuration"), xsd, "duration", "", true);
  r.RegisterXSClass(XSClass("TXSDecimal"), xsd, "decimal", "", true);
  r.RegisterXSClass(XSClass("TXSHexBinary"), xsd, "hexBinary", "", true);
  r.RegisterXSInfo(types::DateTime(), xsd, "dateTime");
}

}  // namespace norvo
