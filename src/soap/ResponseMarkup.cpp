// Values as markup text. Every namespace lookup and declaration the element writer makes
// is made here too, on the same tree elements and in the same order, so prefixes and the
// declarations on the root come out the same.
#include "soap/ResponseMarkup.h"

#include <algorithm>
#include <charconv>

#include "service/Remotable.h"
#include "service/TypeRegistry.h"
#include "service/XmlNames.h"
#include "xml/XmlEscape.h"

namespace norvo {

namespace {

// Ends an element whose start tag ends at `contentStart`: empty, it closes itself.
void CloseElement(std::string& out, std::size_t contentStart, std::string_view name) {
  // Nothing was added since the start tag, so the last character is that tag's closing bracket. It
  // is overwritten with a slash and a new bracket follows. This relies on contentStart being taken
  // right after the bracket was appended.
  if (out.size() == contentStart) {
    out.back() = '/';
    out += '>';
    return;
  }
  out += "</";
  out += name;
  out += '>';
}

// Decimal digits of an object id, as std::to_string gives them.
void AppendId(std::string& out, std::int32_t id) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run out of room
  // and its error code needs no check. It writes no terminator, hence the end pointer in the
  // append.
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, id);
  out.append(digits, written.ptr);
}

// The leading space lets the result follow an element name or another attribute directly. Only the
// value is escaped; prefix and local name are taken as they are.
void AppendAttribute(std::string& out, std::string_view prefix, std::string_view localName,
                     std::string_view value) {
  out += ' ';
  if (!prefix.empty()) {
    out += prefix;
    out += ':';
  }
  out += localName;
  out += "=\"";
  AppendEscapedAttribute(out, value);
  out += '"';
}

}  // namespace

TSoapMarkupWriter::TSoapMarkupWriter(TSOAPConvertOptions options, XmlElement& root)
    : options_(options), root_(root), names_(options) {
  // Under a default namespace every element without one would declare xmlns="".
  if (root.Document().DefaultNamespaceDeclared()) throw TMarkupNotPossible{};
}

void TSoapMarkupWriter::WriteValue(XmlElement& parent, std::string_view name,
                                   const TTypeInfo* type, const TValue& value) {
  // A place with a tree element and no text makes Element collect the markup in a piece for that
  // element. Values nested inside carry the text being written instead. The third field is the
  // tree element from which prefixes are looked up.
  Write(TPlace{&parent, nullptr, &parent}, name, type, value);
}

// Markup handed to the document: written out as it stands.
class TSoapMarkupWriter::TMarkupText final : public XmlTextProducer {
public:
  // The text stays public and mutable because Join moves it out of the largest producer instead of
  // copying it.
  explicit TMarkupText(std::string text) : text(std::move(text)) {}
  std::uint64_t Size() const override { return text.size(); }
  void Produce(const XmlSink& sink) const override {
    // The last slice is cut to what remains, and an empty text does not call the sink at all.
    for (std::size_t at = 0; at < text.size(); at += kXmlPieceSize)
      sink(std::string_view(text).substr(at, kXmlPieceSize));
  }
  std::string text;
};

void TSoapMarkupWriter::Finish() {
  // Pieces are attached in the order they were begun, not finished. An object that refers to
  // another under the root therefore comes before it, although its own text was completed later.
  for (TPiece& piece : pieces_) {
    auto markup = std::make_shared<TMarkupText>(std::move(piece.text));
    piece.target->AddText({}).SetProducer(markup);
    // Remembering each producer by address is how Join later tells this writer's markup from other
    // producers in the document.
    attached_.emplace(markup.get(), markup);
  }
  pieces_.clear();
}

// Joins the document's segments into one string by reusing the buffer of the largest producer and
// fitting the others around it. For sizes 40, 1000 and 20, the 1000 bytes are moved over, shifted
// once by 40, the first segment overwrites the gap and the last is appended. This consumes the
// largest markup, so the document cannot be written out from its producers afterwards.
std::string TSoapMarkupWriter::Join(std::vector<XmlSegment> segments) {
  std::size_t total = 0;
  // The segment count stands for "no producer found". In that case the gap opened below covers the
  // whole output and every segment is written into it.
  std::size_t largest = segments.size();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    total += static_cast<std::size_t>(segments[i].Size());
    if (segments[i].producer &&
        (largest == segments.size() || segments[i].Size() > segments[largest].Size()))
      largest = i;
  }
  const auto ours = [this](const XmlSegment& s) -> TMarkupText* {
    const auto found = attached_.find(s.producer.get());
    return found == attached_.end() ? nullptr : found->second.get();
  };
  std::string out;
  if (largest < segments.size()) {
    TMarkupText* markup = ours(segments[largest]);
    // A producer that Finish did not attach has no text to take over here, so the join is given
    // up.
    if (!markup) throw TMarkupNotPossible{};
    out = std::move(markup->text);
  }
  std::size_t before = 0;
  for (std::size_t i = 0; i < largest && i < segments.size(); ++i)
    before += static_cast<std::size_t>(segments[i].Size());
  // The total was summed before the largest text was moved away, since that producer's size no
  // longer counts afterwards. Reserving it now keeps the insert and the appends from reallocating.
  out.reserve(total);
  out.insert(0, before, '\0');
  std::size_t at = 0;
  const auto put = [&](const XmlSegment& s, bool front) {
    std::string_view text = s.text;
    if (s.producer) {
      TMarkupText* markup = ours(s);
      if (!markup) throw TMarkupNotPossible{};
      text = markup->text;
    }
    if (front) {
      // The replaced range is as long as the text, so nothing behind it shifts. This holds because
      // the gap was sized from the same segments.
      out.replace(at, text.size(), text);
      at += text.size();
    } else {
      out += text;
    }
  };
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (i != largest) put(segments[i], i < largest);
  return out;
}

template <typename Fill>
void TSoapMarkupWriter::Element(const TPlace& place, Fill&& fill) {
  // Inside an element already being written, the markup simply continues in the same string.
  if (place.text) {
    fill(*place.text);
    return;
  }
  // The last piece, when done and for the same element, takes this one too: nothing was
  // added anywhere since.
  TPiece* piece = pieces_.empty() ? nullptr : &pieces_.back();
  // An open piece ends in the middle of an element. A multi-reference object met there needs its
  // own piece, or it would land inside the element that refers to it.
  if (!piece || piece->target != place.tree || piece->open)
    piece = &pieces_.emplace_back(TPiece{place.tree, {}, false});
  // The fill may write further objects and so add pieces. The piece and its text are still used
  // afterwards, so pieces_ has to keep its entries in place while it grows.
  piece->open = true;
  fill(piece->text);
  piece->open = false;
}

void TSoapMarkupWriter::ReserveForLikeItems(std::size_t more) {
  // The first item of a listing wrote its object as the last piece; the rest will most
  // likely write as much each. Room for them at once spares the copies of a growing text,
  // and the memory those would leave behind.
  if (more == 0 || pieces_.empty()) return;
  TPiece& last = pieces_.back();
  // An open last piece is still being written, as when the items are scalars in the listing's own
  // text. Dividing the limit avoids an overflow in the product.
  if (last.open || last.text.size() > kLikeItemsLimit / more) return;
  // Room for all items plus a quarter for longer ones: 200 bytes with 99 items to come reserves
  // 20000 + 4950 = 24950.
  last.text.reserve(last.text.size() * (more + 1) + last.text.size() * more / 4);
}

// Returns the complete attribute, leading space included, built once per qualified name. Callers
// keep its address, so entries must not move when others are added.
const std::string& TSoapMarkupWriter::TypeAttribute(std::string_view qualifiedType) {
  for (const TTypeAttribute& known : typeAttributes_)
    if (known.qualified == qualifiedType) return known.attribute;
  if (!xsiLooked_) {
    xsiLooked_ = true;
    if (!root_.LookupPrefix(kXsiNamespace, xsiPrefix_)) xsiPrefix_.clear();
  }
  // An attribute without a prefix belongs to no namespace, so it could not stand for xsi:type.
  if (xsiPrefix_.empty()) throw TMarkupNotPossible{};
  std::string attribute;
  AppendAttribute(attribute, xsiPrefix_, "type", qualifiedType);
  return typeAttributes_.emplace_back(TTypeAttribute{std::string(qualifiedType), attribute})
      .attribute;
}

// Finds the attribute by type pointer, which spares building the qualified name for each value.
// Types with the same qualified name share one attribute text.
const std::string& TSoapMarkupWriter::ScalarTypeAttribute(const TTypeInfo* type) {
  for (const TScalarType& known : scalarTypes_)
    if (known.type == type) return *known.attribute;
  const std::string& attribute = TypeAttribute(names_.QualifiedTypeName(root_, type));
  scalarTypes_.push_back({type, &attribute});
  return attribute;
}

// Start and end tags are prepared per type and element name, so a repeated member costs two
// appends around its text. The entry is stored only once complete; a throw on the way leaves none
// behind.
const TSoapMarkupWriter::TScalarTag& TSoapMarkupWriter::ScalarTag(std::string_view name,
                                                                    const TTypeInfo* type) {
  for (const TScalarTag& known : scalarTags_)
    if (known.type == type && known.name == name) return known;
  TScalarTag tag{type, std::string(name), {}, {}};
  tag.open = '<';
  tag.open += name;
  if (!(options_ & soSendUntyped)) tag.open += ScalarTypeAttribute(type);
  tag.open += '>';
  tag.close = "</";
  tag.close += name;
  tag.close += '>';
  return scalarTags_.emplace_back(std::move(tag));
}

// The result is normally a kept entry. For a type without a namespace it is placed in the caller's
// `unkept`, which must therefore outlive the use of the returned reference. The multi-reference
// form is kept apart because it also needs an element name and the markup around the id.
const TSoapMarkupWriter::TObjectType& TSoapMarkupWriter::ObjectType(const TTypeInfo* classType,
                                                                    bool multiRef,
                                                                    TObjectType& unkept) {
  for (const TObjectType& known : objectTypes_)
    if (known.type == classType && known.multiRef == multiRef) return known;
  // A namespace once found or declared at the root stays the one found there, so the
  // lookups below have no effect the next time; an empty one is declared anew each time.
  const TXmlTypeNameView x = RemTypeRegistry().TypeInfoToXSDView(classType);
  TObjectType found{classType, multiRef, {}, nullptr, {}, {}, {}};
  if (multiRef) {
    // The declaration has to come first, as the lookup below only finds a prefix already in scope.
    root_.FindOrDeclarePrefix(x.uri);
    found.elementName = x.name;
    if (!x.uri.empty()) {
      std::string prefix;
      if (!root_.LookupPrefix(x.uri, prefix, /*allowDefault=*/true)) throw TMarkupNotPossible{};
      if (!prefix.empty()) found.elementName.insert(0, prefix + ":");
    }
  }
  // Done even when types are not sent, so that a declaration this makes on the root is not lost.
  const std::string qualified = root_.QualifyName(x.uri, x.name);
  if (!(options_ & soSendUntyped)) found.attribute = &TypeAttribute(qualified);
  if (multiRef) {
    found.idOpen = '<' + found.elementName + " id=\"";
    found.idClose = '"';
    if (found.attribute) found.idClose += *found.attribute;
    found.idClose += '>';
    found.close = "</" + found.elementName + '>';
  }
  if (x.uri.empty()) return unkept = std::move(found);
  return objectTypes_.emplace_back(std::move(found));
}

bool TSoapMarkupWriter::Registered(const TTypeInfo* type) {
  // Only a positive answer is remembered; an unregistered type is asked for again.
  if (std::find(registered_.begin(), registered_.end(), type) != registered_.end()) return true;
  if (!RemTypeRegistry().IsRegistered(type)) return false;
  registered_.push_back(type);
  return true;
}

void TSoapMarkupWriter::NamespacedAttribute(std::string& out, XmlElement& scope,
                                            std::string_view localName,
                                            std::string_view namespaceURI,
                                            std::string_view value) {
  std::string prefix;
  // Looking from the tree element is enough, because elements written as text carry no namespace
  // declarations of their own.
  if (!scope.LookupPrefix(namespaceURI, prefix)) throw TMarkupNotPossible{};
  AppendAttribute(out, prefix, localName, value);
}

void TSoapMarkupWriter::Write(const TPlace& place, std::string_view name,
                              const TTypeInfo* type, const TValue& value) {
  switch (ValueFormOf(type)) {
    case TValueForm::Array:
      WriteArray(place, name, type, value);
      return;
    case TValueForm::Object:
      WriteObject(place, name, type, value);
      return;
    case TValueForm::Scalar:
      WriteScalar(place, name, type, value);
      return;
    case TValueForm::Unsupported:
      break;
  }
  throw TMarkupNotPossible{};
}

void TSoapMarkupWriter::WriteScalar(const TPlace& place, std::string_view name,
                                    const TTypeInfo* type, const TValue& value) {
  Element(place, [&](std::string& out) {
    const TScalarTag& tag = ScalarTag(name, type);
    out += tag.open;
    // The text goes straight into the markup; only a part that needs escaping, rare in
    // names and never in numbers or dates, is copied out and escaped back in.
    const std::size_t textStart = out.size();
    names_.AppendScalarValueText(out, type, value);
    if (out.size() == textStart) {
      out.back() = '/';
      out += '>';
      return;
    }
    // The offset of the first character that needs escaping. For "Smith & Sons" it lies 6 past the
    // start: "& Sons" is copied out, cut off and appended again escaped. The copy is needed
    // because the text cannot be read from the string it is being appended to.
    const std::size_t plain =
        PlainTextLength(std::string_view(out).substr(textStart)) + textStart;
    if (plain != out.size()) {
      escaping_.assign(out, plain);
      out.resize(plain);
      AppendEscapedText(out, escaping_);
    }
    out += tag.close;
  });
}

void TSoapMarkupWriter::WriteArray(const TPlace& place, std::string_view name,
                                   const TTypeInfo* type, const TValue& value) {
  const TTypeInfo* elementType = type->elementType;
  if (!elementType || !RemTypeRegistry().IsRegistered(elementType) || IsByteArrayType(type))
    throw TMarkupNotPossible{};
  static const TValueList kNoItems;
  // A value that holds no list is written as an empty array, with a count of 0.
  const TValueList& items = value.Is<TValueList>() ? value.As<TValueList>() : kNoItems;
  Element(place, [&](std::string& out) {
    out += '<';
    out += name;
    if (!(options_ & soSendUntyped)) {
      // The encoding namespace is resolved before the element type's. Swapping the two could
      // change the declarations' order on the root and the prefixes given.
      out += TypeAttribute(root_.QualifyName(kSoapEncodingNamespace, "Array"));
      const TXmlTypeNameView x = RemTypeRegistry().TypeInfoToXSDView(elementType);
      const std::string prefix = root_.FindOrDeclarePrefix(x.uri);
      NamespacedAttribute(out, *place.scope, "arrayType", kSoapEncodingNamespace,
                          prefix + ":" + std::string(x.name) + "[" +
                              std::to_string(items.size()) + "]");
    }
    out += '>';
    const std::size_t contentStart = out.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Items continue in the array's own text, while their prefixes are still looked up from the
      // same tree element.
      Write(TPlace{nullptr, &out, place.scope}, "item", elementType, items[i]);
      // Only now is the size of one item known.
      if (i == 0) ReserveForLikeItems(items.size() - 1);
    }
    CloseElement(out, contentStart, name);
  });
}

void TSoapMarkupWriter::WriteObject(const TPlace& place, std::string_view name,
                                    const TTypeInfo* type, const TValue& value) {
  const TRemotable* object = value.Is<std::shared_ptr<TRemotable>>()
                                 ? value.As<std::shared_ptr<TRemotable>>().get()
                                 : nullptr;
  if (!object) {
    Element(place, [&](std::string& out) {
      out += '<';
      out += name;
      NamespacedAttribute(out, *place.scope, "nil", kXsiNamespace, "true");
      out += "/>";
    });
    return;
  }
  const TClassInfo& cls = object->ClassInfo();
  // The object's own class decides the type written, so a derived object in a member of a base
  // type appears under its derived type.
  const TTypeInfo* classType = cls.typeInfo ? cls.typeInfo : type;
  if (!cls.InheritsFrom(TRemotable::StaticClassInfo()) || !Registered(classType))
    throw TMarkupNotPossible{};

  if (!(options_ & soSendMultiRefObj)) {
    // An object inside itself: the element writer reports it.
    if (std::find(open_.begin(), open_.end(), object) != open_.end()) throw TMarkupNotPossible{};
    // Holds the objects around the current one. The same object met twice side by side is written
    // out in full twice; only nesting inside itself is refused.
    open_.push_back(object);
    Element(place, [&](std::string& out) {
      out += '<';
      out += name;
      TObjectType unkept{};
      if (const std::string* attribute = ObjectType(classType, false, unkept).attribute)
        out += *attribute;
      out += '>';
      const std::size_t contentStart = out.size();
      WriteMembers(cls, cls, *object, out, *place.scope);
      CloseElement(out, contentStart, name);
    });
    open_.pop_back();
    return;
  }

  // The id is recorded before the members are written, which ends cycles. If object 1 holds object
  // 2 and that one points back, the second visit to object 1 finds its id and writes just a
  // reference.
  const auto [known, isNew] = ids_.try_emplace(object, nextId_);
  const std::int32_t id = known->second;
  if (isNew) {
    // Advanced before the members are written, as objects among them take the following ids.
    ++nextId_;
    Element(TPlace{&root_, nullptr, &root_}, [&](std::string& out) {
      TObjectType unkept{};
      const TObjectType& written = ObjectType(classType, true, unkept);
      out += written.idOpen;
      AppendId(out, id);
      out += written.idClose;
      const std::size_t contentStart = out.size();
      // The object lies under the root, so its members look up prefixes from there and not from
      // the place that refers to it.
      WriteMembers(cls, cls, *object, out, root_);
      if (out.size() == contentStart) {
        out.back() = '/';
        out += '>';
      } else {
        out += written.close;
      }
    });
  }
  Element(place, [&](std::string& out) {
    out += '<';
    out += name;
    out += std::string_view(" href=\"#");
    AppendId(out, id);
    out += std::string_view("\"/>");
  });
}

const std::vector<const std::string*>& TSoapMarkupWriter::MemberNames(const TClassInfo& cls,
                                                                      const TClassInfo& level) {
  // Keyed by both classes: names are asked for on behalf of the object's class, while `level` is
  // the ancestor whose properties are listed.
  for (const TLevelNames& known : levelNames_)
    if (known.cls == &cls && known.level == &level) return known.names;
  std::vector<const std::string*> names;
  names.reserve(level.properties.size());
  // A null entry keeps the list index for index in step with the properties. It marks exactly
  // those that WriteMembers skips or refuses before using a name.
  for (const TPropInfo& p : level.properties)
    names.push_back(p.get && p.type && p.stored ? &names_.MemberName(cls, p) : nullptr);
  return levelNames_.emplace_back(TLevelNames{&cls, &level, std::move(names)}).names;
}

void TSoapMarkupWriter::WriteMembers(const TClassInfo& cls, const TClassInfo& level,
                                     const TRemotable& object, std::string& out,
                                     XmlElement& scope) {
  // Declaration order, base class first.
  if (level.parent) WriteMembers(cls, *level.parent, object, out, scope);
  if (level.properties.empty()) return;
  // Writing a member can reach other classes and add entries to levelNames_, so this list has to
  // stay in place until the loop ends.
  const std::vector<const std::string*>& names = MemberNames(cls, level);
  for (std::size_t i = 0; i < level.properties.size(); ++i) {
    const TPropInfo& p = level.properties[i];
    if (!p.get || !p.type) continue;
    if (!p.stored) throw TMarkupNotPossible{};  // an attribute: its element is still open
    // The value the getter returns lives until this call ends, long enough for the nested writing
    // that refers to it.
    Write(TPlace{nullptr, &out, &scope}, *names[i], p.type, p.get(object));
  }
}

}  // namespace norvo
