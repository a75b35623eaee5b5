// The complex types a service description has to describe, and their XML Schema form.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "service/TypeRegistry.h"
#include "xml/XmlNode.h"

namespace norvo {

struct TSchemaType {
  TXmlTypeName xmlName;
  const TTypeInfo* type = nullptr;
  bool written = false;
};

// Types collected in the order they are met. Types in an XML Schema namespace never
// enter, nor does a type the registry does not know.
class TSchemaTypeList {
public:
  // Adds the type if it is a class, a dynamic array or an enumeration (or an integer or
  // string type registered outside the XML Schema namespace) and not in the list yet.
  // A class brings the types of its members, its remotable base class and then every
  // registered class derived from it; a dynamic array brings its element type when that
  // is a class, an enumeration or another dynamic array.
  void Collect(const TTypeInfo* type);

  std::vector<TSchemaType>& Types() noexcept { return types_; }
  const std::vector<TSchemaType>& Types() const noexcept { return types_; }
  bool Contains(const TTypeInfo* type) const noexcept;
  // Distinct namespaces in order of first appearance.
  std::vector<std::string> Namespaces() const;

private:
  std::vector<TSchemaType> types_;
};

// Qualified name of a type inside an attribute value ("xs:string", "ns1:TRemoteFile").
using TTypeQualifier = std::function<std::string(const TTypeInfo* type)>;

// Appends the description of one type under `xmlName` to an xs:schema element. Array
// descriptions refer to "soapenc:Array" and "soapenc:arrayType": the prefix "soapenc"
// must be bound in scope.
void WriteSchemaType(XmlElement& schema, const TTypeInfo* type, std::string_view xmlName,
                     const TTypeQualifier& qualify);

// A class whose base is a registered remotable class other than TRemotable: that base.
const TClassInfo* RemotableBaseClass(const TClassInfo& cls);

}  // namespace norvo
