// Collecting the types of a description and writing each as an XML Schema type.
#include "publish/SchemaTypes.h"

#include <algorithm>

#include "publish/XmlTypeNames.h"
#include "service/Remotable.h"
#include "service/XmlNames.h"

namespace norvo {

namespace {

// Gathers the types a description needs and writes them as schema elements, in two separate steps.
// TSchemaTypeList::Collect starts from one type and follows members, bases, derived classes and
// array elements, keeping each type once. WriteSchemaType then turns a single type into an array,
// class or simple description, and leaves the naming of referenced types to the caller's
// qualifier. Both steps use RemotableBaseClass, so a base named in an extension is also one that
// Collect follows.
bool IsIntegerKind(TTypeKind k) { return k == TTypeKind::tkInteger || k == TTypeKind::tkInt64; }

bool IsStringKind(TTypeKind k) {
  return k == TTypeKind::tkString || k == TTypeKind::tkLString || k == TTypeKind::tkWString ||
         k == TTypeKind::tkChar || k == TTypeKind::tkWChar;
}

// Integer and string kinds count only under a name of their own outside the XML Schema namespace;
// a plain built-in needs no description.
bool IsDescribedKind(const TTypeInfo& t, const TXmlTypeName& name) {
  switch (t.kind) {
    case TTypeKind::tkClass:
    case TTypeKind::tkDynArray:
    case TTypeKind::tkEnumeration:
      return true;
    default:
      return (IsIntegerKind(t.kind) || IsStringKind(t.kind)) && name.uri != kXsdNamespace;
  }
}

// The built-in type a simple type restricts.
const TTypeInfo* SimpleBase(const TTypeInfo& t) {
  // Must come before the next test, which accepts tkInt64 too and would narrow the base to
  // Integer.
  if (t.kind == TTypeKind::tkInt64) return types::Int64();
  if (IsIntegerKind(t.kind)) return types::Integer();
  if (IsStringKind(t.kind) || t.kind == TTypeKind::tkEnumeration) return types::String();
  if (t.kind == TTypeKind::tkFloat) return types::Double();
  return nullptr;
}

XmlElement& AddXs(XmlElement& parent, std::string_view localName) {
  return parent.AddElementQualified("xs:" + std::string(localName), kXsdNamespace);
}

void WriteArray(XmlElement& schema, const TTypeInfo& t, std::string_view xmlName,
                const TTypeQualifier& qualify) {
  XmlElement& complexType = AddXs(schema, "complexType");
  complexType.SetAttribute("name", xmlName);
  // SOAP encoding describes an array as a restriction of soapenc:Array whose arrayType attribute
  // carries the element type and dimensions.
  XmlElement& restriction = AddXs(AddXs(complexType, "complexContent"), "restriction");
  restriction.SetAttribute("base", "soapenc:Array");
  AddXs(restriction, "sequence");
  XmlElement& attribute = AddXs(restriction, "attribute");
  attribute.SetAttribute("ref", "soapenc:arrayType");
  // One comma per dimension beyond the first.
  std::string arrayType = qualify(t.elementType);
  arrayType += '[';
  // One dimension gives "[]", three give "[,,]". The max keeps a count of 0 from becoming a huge
  // length once converted to size_t.
  arrayType.append(size_t(std::max(t.dimensions, 1) - 1), ',');
  arrayType += ']';
  attribute.SetAttribute("n1:arrayType", arrayType);
  attribute.SetAttribute("xmlns:n1", kWsdlNamespace);
}

void WriteClass(XmlElement& schema, const TTypeInfo& t, std::string_view xmlName,
                const TTypeQualifier& qualify) {
  XmlElement& complexType = AddXs(schema, "complexType");
  complexType.SetAttribute("name", xmlName);
  // Where the members go: the complexType itself, or the extension inside it when there is a base.
  XmlElement* content = &complexType;
  if (const TClassInfo* base = RemotableBaseClass(*t.classInfo)) {
    XmlElement& extension = AddXs(AddXs(complexType, "complexContent"), "extension");
    extension.SetAttribute("base", qualify(base->typeInfo));
    content = &extension;
  }
  XmlElement& sequence = AddXs(*content, "sequence");
  TRemotableTypeRegistry& registry = RemTypeRegistry();
  // Only the class's own property list is written here; the base is referred to by name in the
  // extension.
  for (const TPropInfo& p : t.classInfo->properties) {
    if (!p.stored) continue;
    XmlElement& element = AddXs(sequence, "element");
    element.SetAttribute("name", registry.GetExternalPropName(&t, p.name));
    element.SetAttribute("type", qualify(p.type));
  }
  // Members that are not stored travel as attributes; a schema lists them after the
  // sequence.
  for (const TPropInfo& p : t.classInfo->properties) {
    if (p.stored) continue;
    XmlElement& attribute = AddXs(*content, "attribute");
    attribute.SetAttribute("name", registry.GetExternalPropName(&t, p.name));
    attribute.SetAttribute("type", qualify(p.type));
  }
}

void WriteSimple(XmlElement& schema, const TTypeInfo& t, std::string_view xmlName,
                 const TTypeQualifier& qualify) {
  XmlElement& simpleType = AddXs(schema, "simpleType");
  simpleType.SetAttribute("name", xmlName);
  // An enumeration is written as a restriction of string, without its values.
  AddXs(simpleType, "restriction").SetAttribute("base", qualify(SimpleBase(t)));
}

}  // namespace

const TClassInfo* RemotableBaseClass(const TClassInfo& cls) {
  // Looks at the direct parent only. If that one is not registered the result is null, even when a
  // class further up is.
  const TClassInfo* base = cls.parent;
  if (!base || base == &TRemotable::StaticClassInfo() || !base->typeInfo) return nullptr;
  return RegisteredXmlTypeName(base->typeInfo) ? base : nullptr;
}

// Types are compared by address, so two descriptors with equal names count as different types.
bool TSchemaTypeList::Contains(const TTypeInfo* type) const noexcept {
  for (const TSchemaType& t : types_)
    if (t.type == type) return true;
  return false;
}

std::vector<std::string> TSchemaTypeList::Namespaces() const {
  std::vector<std::string> out;
  // A linear search keeps the order of first appearance, which a sorted set would lose.
  for (const TSchemaType& t : types_)
    if (std::find(out.begin(), out.end(), t.xmlName.uri) == out.end()) out.push_back(t.xmlName.uri);
  return out;
}

void TSchemaTypeList::Collect(const TTypeInfo* type) {
  const std::optional<TXmlTypeName> name = RegisteredXmlTypeName(type);
  // The Contains test also ends the recursion for types that refer to each other.
  if (!name || !IsDescribedKind(*type, *name) || IsXsdNamespace(name->uri) || Contains(type))
    return;
  // Added before its members are followed: a class with a member of its own type finds itself in
  // the list and stops.
  types_.push_back({*name, type, false});

  if (type->kind == TTypeKind::tkClass && type->classInfo) {
    const TClassInfo& cls = *type->classInfo;
    // Stored and unstored members alike, since both are written with a type name that may need a
    // description.
    for (const TPropInfo& p : cls.properties) Collect(p.type);
    if (const TClassInfo* base = RemotableBaseClass(cls)) Collect(base->typeInfo);
    // Derived classes are found by scanning the whole registry, because a class does not list its
    // descendants here. Each one found is collected in full, so its own members come along.
    for (const TRemRegEntry& e : RemTypeRegistry().Entries())
      if (e.type->kind == TTypeKind::tkClass && e.type->classInfo &&
          e.type->classInfo != &cls && e.type->classInfo->InheritsFrom(cls))
        Collect(e.type);
  } else if (type->kind == TTypeKind::tkDynArray && type->elementType) {
    const TTypeKind k = type->elementType->kind;
    if (k == TTypeKind::tkClass || k == TTypeKind::tkEnumeration || k == TTypeKind::tkDynArray)
      Collect(type->elementType);
  }
}

void WriteSchemaType(XmlElement& schema, const TTypeInfo* type, std::string_view xmlName,
                     const TTypeQualifier& qualify) {
  // Whatever is neither a dynamic array nor a class with class information is written as a
  // restriction of a built-in type.
  if (type->kind == TTypeKind::tkDynArray)
    WriteArray(schema, *type, xmlName, qualify);
  else if (type->kind == TTypeKind::tkClass && type->classInfo)
    WriteClass(schema, *type, xmlName, qualify);
  else
    WriteSimple(schema, *type, xmlName, qualify);
}

}  // namespace norvo
