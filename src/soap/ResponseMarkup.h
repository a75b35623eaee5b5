// Response values written straight as markup: the bytes TSoapValueWriter's elements give
// once written out, without an element per value. A long listing then costs its text
// instead of a tree several times that size, built and walked once more to be written.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/TypeInfo.h"
#include "service/Value.h"
#include "soap/ConverterOptions.h"
#include "soap/ResponseEncoder.h"
#include "xml/XmlNode.h"
#include "xml/XmlWriter.h"

namespace norvo {

// Something only the element writer can write: a byte array, a member sent as an
// attribute, a namespace that an element would have to declare itself, or a value that
// fails to encode (the element writer reports it with its own message).
struct TMarkupNotPossible {};

// Writes values of one document as TSoapValueWriter::WriteValue(root, parent, ...) would,
// and hands the markup to `root` and the parents named, as their children in the order
// the element writer adds them. Values are only read, so that after TMarkupNotPossible the
// caller can write the same values into a fresh document with the element writer. Type
// namespaces are declared on `root` as the element writer declares them.
class TSoapMarkupWriter {
public:
  TSoapMarkupWriter(TSOAPConvertOptions options, XmlElement& root);

  void WriteValue(XmlElement& parent, std::string_view name, const TTypeInfo* type,
                  const TValue& value);
  // Appends the markup written so far to its elements, as text generated when the
  // document is written.
  void Finish();
  // The document's segments after Finish, joined into one text in the memory of the
  // largest markup: a long listing is moved within its own memory, not copied out of it.
  std::string Join(std::vector<XmlSegment> segments);

private:
  // Where an element goes: into the text of an element still open, or as a new child of a
  // tree element. `scope` is the nearest tree element above it, where the namespaces in
  // scope are looked up.
  struct TPlace {
    XmlElement* tree;
    std::string* text;
    XmlElement* scope;
  };
  // Consecutive children of one tree element share a text once the earlier ones are done.
  struct TPiece {
    XmlElement* target;
    std::string text;
    bool open;
  };

  void Write(const TPlace& place, std::string_view name, const TTypeInfo* type,
             const TValue& value);
  void WriteScalar(const TPlace& place, std::string_view name, const TTypeInfo* type,
                   const TValue& value);
  void WriteArray(const TPlace& place, std::string_view name, const TTypeInfo* type,
                  const TValue& value);
  void WriteObject(const TPlace& place, std::string_view name, const TTypeInfo* type,
                   const TValue& value);
  void WriteMembers(const TClassInfo& cls, const TClassInfo& level, const TRemotable& object,
                    std::string& out, XmlElement& scope);
  // The XML names of the members `level` declares, in order (null where a member is not
  // written as an element), looked up once per document.
  struct TLevelNames {
    const TClassInfo* cls;
    const TClassInfo* level;
    std::vector<const std::string*> names;
  };
  const std::vector<const std::string*>& MemberNames(const TClassInfo& cls,
                                                     const TClassInfo& level);
  std::deque<TLevelNames> levelNames_;  // a deque: names handed out stay in place
  // After the first item of an array: room in the last piece for `more` items like it.
  void ReserveForLikeItems(std::size_t more);
  static constexpr std::size_t kLikeItemsLimit = 64 * 1024 * 1024;
  // Has `fill` write an element into the text its place gives.
  template <typename Fill>
  void Element(const TPlace& place, Fill&& fill);
  // " prefix:local="value"" for an attribute in a namespace as set on an element below
  // `scope`.
  void NamespacedAttribute(std::string& out, XmlElement& scope, std::string_view localName,
                           std::string_view namespaceURI, std::string_view value);

  // The few type attributes of a document, each escaped once: " xsi:type="...""
  struct TTypeAttribute {
    std::string qualified;
    std::string attribute;
  };
  const std::string& TypeAttribute(std::string_view qualifiedType);
  struct TScalarType {
    const TTypeInfo* type;
    const std::string* attribute;
  };
  const std::string& ScalarTypeAttribute(const TTypeInfo* type);
  // A scalar element's tags, the same for every value of a listing: "<name xsi:type="...">"
  // and "</name>".
  struct TScalarTag {
    const TTypeInfo* type;
    std::string name;
    std::string open;
    std::string close;
  };
  const TScalarTag& ScalarTag(std::string_view name, const TTypeInfo* type);
  // An object type's element name (multi-reference elements) and type attribute (null
  // when untyped).
  struct TObjectType {
    const TTypeInfo* type;
    bool multiRef;
    std::string elementName;
    const std::string* attribute;
    // Multi-reference elements: "<p:T id="", "" xsi:type="p:T">" and "</p:T>".
    std::string idOpen;
    std::string idClose;
    std::string close;
  };
  // The kept description, or `unkept` filled in for a type that is looked up anew each
  // time.
  const TObjectType& ObjectType(const TTypeInfo* classType, bool multiRef, TObjectType& unkept);

  // A class type found in the registry stays there while a document is written: looked
  // up once, not once per object under the registry's lock.
  bool Registered(const TTypeInfo* type);
  std::vector<const TTypeInfo*> registered_;

  class TMarkupText;
  // By the producer the document holds: a graph of objects may give as many texts as
  // objects.
  std::unordered_map<const XmlTextProducer*, std::shared_ptr<TMarkupText>> attached_;

  TSOAPConvertOptions options_;
  XmlElement& root_;
  TSoapValueWriter names_;  // type and member names, scalar texts
  std::deque<TPiece> pieces_;  // a deque: texts being written stay in place
  std::deque<TTypeAttribute> typeAttributes_;  // a deque: attributes handed out stay in place
  std::vector<TScalarType> scalarTypes_;
  std::deque<TObjectType> objectTypes_;  // a deque: descriptions handed out stay in place
  std::deque<TScalarTag> scalarTags_;  // a deque: tags handed out stay in place
  std::string escaping_;  // the part of a scalar text being escaped, memory kept for the next
  std::string xsiPrefix_;
  bool xsiLooked_ = false;
  std::int32_t nextId_ = 1;
  // Nodes of the ids taken from one block after another: a listing gives one per object.
  std::pmr::monotonic_buffer_resource idMemory_;
  std::pmr::unordered_map<const TRemotable*, std::int32_t> ids_{&idMemory_};
  std::vector<const TRemotable*> open_;  // objects being written in place
};

}  // namespace norvo
