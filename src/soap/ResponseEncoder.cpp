// Response envelopes: document, envelope, Body with its encoding style, the operation's
// response element, the result under "return", multi-reference objects inside the
// response element, then serialisation with generated text left to the send.
#include "soap/ResponseEncoder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "service/Remotable.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"
#include "soap/Base64Text.h"
#include "soap/ResponseMarkup.h"
#include "soap/ScalarText.h"
#include "soap/SoapEnvelope.h"
#include "xml/XmlWriter.h"

namespace norvo {

namespace {

// Marked noreturn so that callers can go on after the call as if the type were registered.
[[noreturn]] void NotRegistered(std::string_view typeName) {
  throw ESOAPEncodeError("Remotable Type " + std::string(typeName) + " not registered");
}

// Accepts whichever numeric form the value holds, so the declared type and the stored one may
// differ. A double is cut toward zero, 2.9 giving 2, and an empty or non-numeric value gives 0.
std::int64_t IntegerOf(const TValue& value) {
  if (value.Is<std::int32_t>()) return value.As<std::int32_t>();
  if (value.Is<std::int64_t>()) return value.As<std::int64_t>();
  if (value.Is<bool>()) return value.As<bool>() ? 1 : 0;
  if (value.Is<double>()) return static_cast<std::int64_t>(value.As<double>());
  return 0;
}

// Anything but a double goes through IntegerOf, so an integer 3 becomes 3.0 and an empty value
// 0.0.
double FloatOf(const TValue& value) {
  if (value.Is<double>()) return value.As<double>();
  return static_cast<double>(IntegerOf(value));
}

// One code point as UTF-8.
std::string CodePointText(std::uint32_t c) {
  // Handles up to 0xFFFF, to which the caller masks its value: 0x41 stays one byte, 0xE9 becomes
  // C3 A9, and 0x20AC becomes E2 82 AC.
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The class and its ancestors, root first: members are written in declaration order.
std::vector<const TClassInfo*> ClassChain(const TClassInfo& cls) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &cls; c; c = c->parent) chain.push_back(c);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

// `type` must not be null. An array of bytes with two or more dimensions is not a byte array here
// and is written as nested elements, not as Base64.
bool IsByteArrayType(const TTypeInfo* type) {
  const TTypeInfo* e = type->elementType;
  return type->dimensions <= 1 && e && e->kind == TTypeKind::tkInteger &&
         e->ordType == TOrdType::otUByte;
}

// WriteValue and WrittenAsManyElements both branch on this answer, so a kind moved to another form
// changes how it is written and also whether the markup path is tried.
TValueForm ValueFormOf(const TTypeInfo* type) {
  switch (type->kind) {
    case TTypeKind::tkDynArray:
      return TValueForm::Array;
    case TTypeKind::tkClass:
      return TValueForm::Object;
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkFloat:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
      return TValueForm::Scalar;
    default:
      return TValueForm::Unsupported;
  }
}

std::string TSoapValueWriter::ScalarValueText(const TTypeInfo* type, const TValue& value) {
  std::string text;
  AppendScalarValueText(text, type, value);
  return text;
}

void TSoapValueWriter::AppendScalarValueText(std::string& out, const TTypeInfo* type,
                                             const TValue& value) {
  switch (type->kind) {
    case TTypeKind::tkInteger:
      // The common 32-bit case goes straight into `out`, without the temporary string that
      // std::to_string makes.
      if (value.Is<std::int32_t>()) return AppendIntegerText(out, value.As<std::int32_t>());
      out += std::to_string(IntegerOf(value));
      return;
    case TTypeKind::tkInt64:
      out += std::to_string(IntegerOf(value));
      return;
    case TTypeKind::tkEnumeration:
      // Booleans are enumerations too and are recognised by the address of their type entry. Any
      // other enumeration is sent as its ordinal number, not as a name.
      if (type == types::Boolean()) out += BooleanToText(IntegerOf(value) != 0);
      else out += std::to_string(IntegerOf(value));
      return;
    case TTypeKind::tkFloat:
      // A date is stored as a floating-point number, so only the type entry tells it from a plain
      // one; this test has to precede FloatToText.
      if (type == types::DateTime()) return AppendXsdDateTime(out, FloatOf(value), ZoneBias());
      out += FloatToText(FloatOf(value));
      return;
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
      // A character may be held as text or as a number. The number is cut to 16 bits, the range
      // CodePointText can encode.
      if (value.Is<std::string>()) return AppendStringText(out, value.As<std::string>());
      return AppendStringText(out,
                              CodePointText(static_cast<std::uint32_t>(IntegerOf(value)) & 0xFFFF));
    default:  // the string kinds
      if (value.Is<std::string>()) AppendStringText(out, value.As<std::string>());
      return;
  }
}

// Looked up at the first date and then kept, so all dates this writer produces use the same bias
// even if the zone's offset changes meanwhile.
int TSoapValueWriter::ZoneBias() {
  if (!zoneBias_) zoneBias_ = CurrentZoneBias();
  return *zoneBias_;
}

// Remembered per root as well as per type, because the prefix depends on the declarations in force
// at that root. An array of a thousand integers thus asks the registry once. A type without a
// namespace keeps its bare name.
std::string TSoapValueWriter::QualifiedTypeName(XmlElement& root, const TTypeInfo* type) {
  for (const TTypeNameMemo& m : typeNames_)
    if (m.root == &root && m.type == type) return m.qualified;
  const TXmlTypeNameView x = RemTypeRegistry().TypeInfoToXSDView(type);
  std::string qualified = x.uri.empty() ? std::string(x.name) : root.QualifyName(x.uri, x.name);
  typeNames_.push_back({&root, type, qualified});
  return qualified;
}

// The result refers into memberNames_, and WriteMembers still uses it while nested objects add
// entries, so the container must keep its elements in place as it grows.
const std::string& TSoapValueWriter::MemberName(const TClassInfo& cls, const TPropInfo& member) {
  for (const TMemberNameMemo& m : memberNames_)
    if (m.cls == &cls && m.member == &member) return m.name;
  std::string name(
      cls.typeInfo ? RemTypeRegistry().GetExternalPropName(cls.typeInfo, member.name) : member.name);
  return memberNames_.emplace_back(TMemberNameMemo{&cls, &member, std::move(name)}).name;
}

void TSoapValueWriter::SetTypeAttribute(XmlElement& root, XmlElement& element,
                                        std::string_view qualifiedType) {
  if (options_ & soSendUntyped) return;
  // The prefix is cached for one root at a time. Header entries are each their own root, so moving
  // to another root forces a new lookup.
  if (xsiRoot_ != &root) {
    xsiRoot_ = &root;
    xsiPrefix_.reset();
    if (std::string prefix; root.LookupPrefix(kXsiNamespace, prefix)) xsiPrefix_ = prefix;
  }
  // Without a declaration at the root, the element declares one of its own.
  if (xsiPrefix_ && !element.FindAttributeNS(kXsiNamespace, "type"))
    element.AddAttributeNS(*xsiPrefix_, "type", kXsiNamespace, qualifiedType);
  else
    element.SetAttributeNS("type", kXsiNamespace, qualifiedType);
}

// The value is taken by value and moved on, so large arrays pass down the recursion without being
// copied. An unsupported type raises before any element has been added for it.
void TSoapValueWriter::WriteValue(XmlElement& root, XmlElement& parent, std::string_view name,
                                  const TTypeInfo* type, TValue value) {
  switch (ValueFormOf(type)) {
    case TValueForm::Array:
      WriteArray(root, parent, name, type, std::move(value));
      return;
    case TValueForm::Object:
      WriteObject(root, parent, name, type, std::move(value));
      return;
    case TValueForm::Scalar:
      WriteScalar(root, parent, name, type, value);
      return;
    case TValueForm::Unsupported:
      break;
  }
  throw ESOAPEncodeError(std::string("Datatype of TypeKind: ") + TypeKindName(type->kind) +
                         " not supported as argument for remote invocation");
}

void TSoapValueWriter::WriteScalar(XmlElement& root, XmlElement& parent, std::string_view name,
                                   const TTypeInfo* type, const TValue& value) {
  XmlElement& e = parent.AddElement(name);
  // SetTypeAttribute tests the same option, but testing it here also spares the work of building
  // the type name.
  if (!(options_ & soSendUntyped)) SetTypeAttribute(root, e, QualifiedTypeName(root, type));
  e.SetText(ScalarValueText(type, value));
}

void TSoapValueWriter::WriteArray(XmlElement& root, XmlElement& parent, std::string_view name,
                                  const TTypeInfo* type, TValue value) {
  const TTypeInfo* elementType = type->elementType;
  // Both checks come before the first AddElement, so an unregistered element type is reported even
  // when the array is empty.
  if (!elementType) NotRegistered(type->name);
  if (!RemTypeRegistry().IsRegistered(elementType)) NotRegistered(elementType->name);

  if (IsByteArrayType(type)) {
    XmlElement& e = parent.AddElement(name);
    SetTypeAttribute(root, e, root.QualifyName(kXsdNamespace, "base64Binary"));
    // The bytes are moved into the producer, which makes their Base64 text only when asked. An
    // empty array gets no producer and leaves an element without content.
    if (value.Is<TByteDynArray>() && !value.As<TByteDynArray>().empty())
      e.SetTextProducer(std::make_shared<Base64TextProducer>(std::move(value.As<TByteDynArray>())));
    // Bytes still in their file are read while the answer goes out.
    if (value.Is<TFileByteArray>() && value.As<TFileByteArray>() &&
        value.As<TFileByteArray>()->Size() > 0)
      e.SetTextProducer(
          std::make_shared<Base64FileTextProducer>(std::move(value.As<TFileByteArray>())));
    return;
  }

  // A value that holds no list counts as an empty array and is written with a length of 0, not as
  // nil.
  TValueList items;
  if (value.Is<TValueList>()) items = std::move(value.As<TValueList>());
  XmlElement& e = parent.AddElement(name);
  if (!(options_ & soSendUntyped)) {
    SetTypeAttribute(root, e, root.QualifyName(kSoapEncodingNamespace, "Array"));
    // The element type's prefix as seen from the root, declared there when missing (also
    // for an empty array).
    const TXmlTypeNameView x = RemTypeRegistry().TypeInfoToXSDView(elementType);
    const std::string prefix = root.FindOrDeclarePrefix(x.uri);
    // With the prefix ns1, an element type TItem and three items this gives "ns1:TItem[3]".
    e.SetAttributeNS("arrayType", kSoapEncodingNamespace,
                     prefix + ":" + std::string(x.name) + "[" + std::to_string(items.size()) + "]");
  }
  // Each item goes through WriteValue again, so arrays of arrays and arrays of objects need no
  // code of their own.
  for (TValue& item : items) WriteValue(root, e, "item", elementType, std::move(item));
}

void TSoapValueWriter::WriteObject(XmlElement& root, XmlElement& parent, std::string_view name,
                                   const TTypeInfo* type, TValue value) {
  std::shared_ptr<TRemotable> object;
  if (value.Is<std::shared_ptr<TRemotable>>()) object = value.As<std::shared_ptr<TRemotable>>();
  // A null pointer and a value that holds no object are treated alike: the element is marked nil
  // and carries no type.
  if (!object) {
    XmlElement& e = parent.AddElement(name);
    e.SetAttributeNS("nil", kXsiNamespace, "true");
    return;
  }
  // The object's own class counts, not the declared type, so a derived object is sent under its
  // own type name with all its members. The declared type steps in only where the class has no
  // type entry.
  const TClassInfo& cls = object->ClassInfo();
  if (!cls.InheritsFrom(TRemotable::StaticClassInfo()))
    throw ESOAPEncodeError("Conversion from class " + std::string(cls.name) +
                           " to SOAP is not supported - SOAP classes must derive from TRemotable");
  const TTypeInfo* classType = cls.typeInfo ? cls.typeInfo : type;
  if (!RemTypeRegistry().IsRegistered(classType)) NotRegistered(cls.name);
  const TXmlTypeNameView x = RemTypeRegistry().TypeInfoToXSDView(classType);

  if (!(options_ & soSendMultiRefObj)) {
    // In place: an object inside itself would never end.
    if (!open_.insert(object.get()).second)
      throw ESOAPEncodeError(
          "Must enable multiref output for objects when serializing a graph of objects - (" +
          std::string(cls.name) + ")");
    XmlElement& e = parent.AddElement(name);
    SetTypeAttribute(root, e, root.QualifyName(x.uri, x.name));
    WriteMembers(root, e, *object);
    // open_ holds just the objects being written at this moment. Taking this one out lets it
    // appear again beside itself, as when two array items share an object; it is then written
    // twice.
    open_.erase(object.get());
    return;
  }

  std::int32_t id;
  // An object met before gets only another href, so shared objects are written once however often
  // they are referred to.
  if (auto found = ids_.find(object.get()); found != ids_.end()) {
    id = found->second;
  } else {
    id = nextId_++;
    // Recorded before the members are written. If A holds B and B holds A, the inner A is then
    // found in ids_ and becomes an href; recorded afterwards, the two would recurse without end.
    ids_.emplace(object.get(), id);
    root.FindOrDeclarePrefix(x.uri);
    XmlElement& m = root.AddElementNS(x.name, x.uri);
    m.ReserveAttributes(options_ & soSendUntyped ? 1 : 2);  // id, xsi:type
    m.SetAttribute("id", std::to_string(id));
    SetTypeAttribute(root, m, root.QualifyName(x.uri, x.name));
    WriteMembers(root, m, *object);
  }
  // The place where the object was met gets only the reference, such as "#3" for id 3; the content
  // stands under the root.
  std::string href = std::to_string(id);
  href.insert(href.begin(), '#');
  parent.AddElement(name).SetAttribute("href", href);
}

void TSoapValueWriter::WriteMembers(XmlElement& root, XmlElement& element,
                                    const TRemotable& object) {
  const TClassInfo& cls = object.ClassInfo();
  for (const TClassInfo* c : ClassChain(cls)) {
    for (const TPropInfo& p : c->properties) {
      if (!p.get || !p.type) continue;
      // The name is looked up for the object's full class, not for the ancestor `c` that declares
      // the member, so external names registered for the derived class apply to inherited members.
      const std::string& memberName = MemberName(cls, p);
      TValue v = p.get(object);
      // An attribute can hold only text, so the value is turned into scalar text and not passed to
      // WriteValue.
      if (!p.stored) {
        // A member declared as not stored travels as an attribute.
        element.SetAttribute(memberName, ScalarValueText(p.type, v));
        continue;
      }
      WriteValue(root, element, memberName, p.type, std::move(v));
    }
  }
}

namespace {

// The envelope down to the operation's response element, and where multi-reference
// elements go.
struct TResponseFrame {
  // Both point into the document given to BuildFrame and are valid only as long as it lives. They
  // are the same element unless soRootRefNodesToBody is set.
  XmlElement* response;
  XmlElement* root;
};

TResponseFrame BuildFrame(XmlDocument& document, const TIntfEntry& intf,
                          const TIntfMethEntry& method, const THeaderList& outHeaders,
                          TSoapValueWriter& writer, TSOAPConvertOptions options) {
  XmlElement& envelope = CreateSoapEnvelope(document, options & ~soDocument);
  if (!outHeaders.empty()) {
    // The Header is added before the Body, and only when there are entries, so a reply without
    // them has no empty Header.
    XmlElement& header = envelope.AddElementNS("Header", kSoapEnvelopeNamespace);
    for (const auto& h : outHeaders) {
      if (!h) continue;
      const TTypeInfo* t = h->ClassInfo().typeInfo;
      if (!t) NotRegistered(h->ClassInfo().name);
      const TXmlTypeNameView x = RemTypeRegistry().TypeInfoToXSDView(t);
      XmlElement& entry = header.AddElementNS(x.name, x.uri);
      // The entry serves as its own root, so multi-reference objects of a header are written
      // inside that entry and not in the Body.
      writer.WriteMembers(entry, entry, *h);
    }
  }

  XmlElement& body = AddSoapBody(envelope);
  body.SetAttributeNS("encodingStyle", kSoapEnvelopeNamespace, kSoapEncodingNamespace);
  // A method GetItem is answered by an element GetItemResponse in the interface's namespace.
  XmlElement& response = body.AddElementNS(std::string(method.name) + "Response", intf.nameSpace);
  // Multi-reference elements go inside the response element, or, with
  // soRootRefNodesToBody, after it as independent elements of the Body (SOAP 1.1
  // section 5), where clients that resolve href only among Body children find them.
  return {&response, (options & soRootRefNodesToBody) ? &body : &response};
}

// A result that becomes many elements: an array other than bytes, or an object.
bool WrittenAsManyElements(const TTypeInfo* type) {
  // An operation without a result has no type here and goes straight to the element writer.
  if (!type) return false;
  const TValueForm form = ValueFormOf(type);
  return form == TValueForm::Object || (form == TValueForm::Array && !IsByteArrayType(type));
}

// The response with its values written as markup; false, with nothing written and the
// values still in the context, when only elements can write them.
bool BuildResponseAsMarkup(const TIntfEntry& intf, const TIntfMethEntry& method,
                           TInvContext& ctx, TResponseBody& out, TSOAPConvertOptions options) {
  // This document holds only the envelope and the empty response element. The values are written
  // as markup beside it, and Join puts them in their place in the serialised text.
  XmlDocument document(XmlDocumentOptions::Soap());
  TSoapValueWriter writer(options);
  const TResponseFrame frame = BuildFrame(document, intf, method, {}, writer, options);
  try {
    TSoapMarkupWriter markup(options, *frame.root);
    // The result is passed without std::move, unlike in BuildResponse, because the element writer
    // still needs it if this attempt fails.
    if (method.resultType)
      markup.WriteValue(*frame.response, "return", method.resultType, ctx.Result());
    for (std::size_t i = 0; i < method.params.size() && i < ctx.Args().size(); ++i)
      if (method.params[i].IsByRef())
        markup.WriteValue(*frame.response, method.params[i].name, method.params[i].type,
                          ctx.Args()[i]);
    markup.Finish();
    // `out` is touched only in this last step, so a failure while the values are written leaves
    // nothing to undo.
    out.Append(markup.Join(SerializeXmlSegments(document)));
  } catch (const TMarkupNotPossible&) {
    return false;
  } catch (const std::exception&) {
    return false;  // the element writer meets it again and reports it
  }
  // Written values leave the context, as the element writer's do.
  ctx.Result() = TValue();
  for (std::size_t i = 0; i < method.params.size() && i < ctx.Args().size(); ++i)
    if (method.params[i].IsByRef()) ctx.Args()[i] = TValue();
  return true;
}

}  // namespace

void BuildResponse(const TIntfEntry& intf, int methodIndex, TInvContext& ctx,
                   TResponseBody& out, const THeaderList& outHeaders,
                   TSOAPConvertOptions options) {
  // The index is checked before it is used on the methods vector; -1, for instance, raises here.
  if (!intf.info || methodIndex < 0 ||
      static_cast<std::size_t>(methodIndex) >= intf.info->methods.size())
    throw ESOAPEncodeError("No method to encode a response for");
  const TIntfMethEntry& method = intf.info->methods[static_cast<std::size_t>(methodIndex)];
  // Returns only when the markup attempt succeeded. Otherwise the reply is built from the start
  // below, with a fresh document and writer, so no ids or elements of the failed attempt remain.
  if (outHeaders.empty() && WrittenAsManyElements(method.resultType) &&
      BuildResponseAsMarkup(intf, method, ctx, out, options))
    return;

  XmlDocument document(XmlDocumentOptions::Soap());
  TSoapValueWriter writer(options);
  const TResponseFrame frame = BuildFrame(document, intf, method, outHeaders, writer, options);
  // An operation without a result type gets no "return" element, but its by-reference parameters
  // still follow.
  if (method.resultType)
    writer.WriteValue(*frame.root, *frame.response, "return", method.resultType,
                      std::move(ctx.Result()));
  // Parameters passed by reference follow the result under their own names.
  for (std::size_t i = 0; i < method.params.size() && i < ctx.Args().size(); ++i)
    if (method.params[i].IsByRef())
      writer.WriteValue(*frame.root, *frame.response, method.params[i].name,
                        method.params[i].type, std::move(ctx.Args()[i]));

  // Appended only once all values are written, so an exception from the writer leaves `out` as it
  // was. Byte arrays stay producers in the segments, and their Base64 text is made later.
  out.Append(SerializeXmlSegments(document));
}

}  // namespace norvo
