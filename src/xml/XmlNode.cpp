// Element tree operations, including the prefix rules used when documents are built:
// nearest declaration in scope (URIs compared without regard to case), otherwise a
// generated prefix declared where it is first needed.
#include "xml/XmlNode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "xml/XmlParseObserver.h"

#include "platform/Text.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNamespaces.h"

namespace norvo {

namespace {
// Builds and searches the element tree, whose storage belongs to the document reached by climbing
// to the root. An element holds either one embedded text or a linked list of children in the same
// space; embedded_ tells which, and the text becomes a real node before another child joins it.
// Namespaced names first look for a declaration in scope, using the document's remembered lookups,
// and otherwise get a generated prefix. A declaration that is added or changed must be reported
// through NamespacesChanged, or those lookups would return outdated prefixes.
constexpr std::string_view kXmlns = "xmlns";

// The declaration of `prefix` nearest to `from`, or nullptr.
const XmlAttribute* FindDeclaration(const XmlElement* from, std::string_view prefix) noexcept {
  // Goes from the inside out, so the first match is the nearest. A declaration with an empty value
  // also ends the search, and thereby hides outer ones.
  for (const XmlElement* e = from; e; e = e->ParentElement())
    if (e->DeclaresNamespaces())
      for (const XmlAttribute& a : e->Attributes())
        if (a.IsNamespaceDeclaration() && a.DeclaredPrefix() == prefix) return &a;
  return nullptr;
}
}  // namespace

void SplitQualifiedName(std::string_view qualifiedName, std::string_view& prefix,
                        std::string_view& localName) noexcept {
  // The first colon decides: "a:b:c" gives prefix "a" and local name "b:c". Both results are views
  // into the argument.
  std::size_t colon = qualifiedName.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    localName = qualifiedName;
  } else {
    prefix = qualifiedName.substr(0, colon);
    localName = qualifiedName.substr(colon + 1);
  }
}

// ---- XmlNode

XmlDocument& XmlNode::Document() const noexcept {
  // Costs one step per level, which is why the internal helpers take the document as a parameter
  // instead of climbing again.
  const XmlNode* node = this;
  while (!node->isRoot_) node = node->up_.parent;
  return *node->up_.document;
}

XmlElement* XmlNode::AsElement() noexcept {
  return IsElement() ? static_cast<XmlElement*>(this) : nullptr;
}
const XmlElement* XmlNode::AsElement() const noexcept {
  return IsElement() ? static_cast<const XmlElement*>(this) : nullptr;
}
XmlTextNode* XmlNode::AsTextNode() noexcept {
  return IsElement() ? nullptr : static_cast<XmlTextNode*>(this);
}
const XmlTextNode* XmlNode::AsTextNode() const noexcept {
  return IsElement() ? nullptr : static_cast<const XmlTextNode*>(this);
}

// ---- XmlTextNode

namespace {
// The accessors return references, so nodes without a producer or diversion need a lasting empty
// object to refer to.
const std::shared_ptr<const XmlTextProducer> kNoProducer;
const std::shared_ptr<XmlTextDiversion> kNoDiversion;
}  // namespace

XmlTextNode::Extra& XmlTextNode::TheExtra(XmlDocument& document) {
  // Made on first need, so plain text nodes pay for no more than a pointer.
  if (!extra_) extra_ = document.Arena().Make<Extra>();
  return *extra_;
}

std::string XmlTextNode::TakeData() {
  std::string data;
  // The string can be moved out just when the node still shows that string's own buffer; text held
  // elsewhere has to be copied. Either way the node is left without text.
  if (extra_ && extra_->owned && extra_->owned->data() == data_)
    data = std::move(*extra_->owned);
  else
    data.assign(Data());
  data_ = nullptr;
  size_ = 0;
  return data;
}

void XmlTextNode::SetData(std::string data) {
  XmlDocument& document = Document();
  Extra& extra = TheExtra(document);
  // Reusing the kept string stops repeated calls from growing the document's list.
  if (extra.owned)
    *extra.owned = std::move(data);
  else
    extra.owned = document.KeepText(std::move(data));
  // Taken after the move, because a short std::string holds its bytes inside the object and their
  // address changes with it.
  data_ = extra.owned->data();
  size_ = extra.owned->size();
}

const std::shared_ptr<const XmlTextProducer>& XmlTextNode::Producer() const noexcept {
  return extra_ && extra_->producer ? *extra_->producer : kNoProducer;
}

void XmlTextNode::SetProducer(std::shared_ptr<const XmlTextProducer> producer) {
  XmlDocument& document = Document();
  // A producer set earlier stays in the document's list until the document goes.
  TheExtra(document).producer = document.KeepProducer(std::move(producer));
}

const std::shared_ptr<XmlTextDiversion>& XmlTextNode::Diversion() const noexcept {
  return extra_ && extra_->diversion ? *extra_->diversion : kNoDiversion;
}

void XmlTextNode::SetDiversion(std::shared_ptr<XmlTextDiversion> diversion) {
  XmlDocument& document = Document();
  TheExtra(document).diversion = document.KeepDiversion(std::move(diversion));
}

void XmlTextNode::ReadDiverted() const {
  // Set before reading, so it also stays set when ReadText fails; the node's data are then left as
  // they were.
  extra_->diversionRead = true;
  std::string text;
  if (!(*extra_->diversion)->ReadText(text)) return;
  std::string* kept = Document().KeepText(std::move(text));
  extra_->owned = kept;
  data_ = kept->data();
  size_ = kept->size();
}

// ---- XmlAttribute

std::string_view XmlAttribute::Prefix() const noexcept {
  std::string_view prefix, local;
  SplitQualifiedName(name, prefix, local);
  return prefix;
}

bool XmlAttribute::IsNamespaceDeclaration() const noexcept {
  // "xmlns:" with nothing after it has exactly 6 characters and does not count as a declaration.
  return name == kXmlns || (name.size() > 6 && std::string_view(name).substr(0, 6) == "xmlns:");
}

// Call it for declarations only: substr(6) throws on a shorter name, which ends the program in a
// noexcept function. "xmlns:p" gives "p", and "xmlns" gives the empty prefix.
std::string_view XmlAttribute::DeclaredPrefix() const noexcept {
  return name == kXmlns ? std::string_view() : std::string_view(name).substr(6);
}

// ---- XmlElement

std::string XmlElement::QualifiedName() const {
  std::string name(Prefix());
  if (!name.empty()) name += ':';
  name += LocalName();
  return name;
}

const XmlAttribute* XmlElement::FindAttribute(std::string_view name) const noexcept {
  for (const XmlAttribute& a : Attributes())
    if (a.name == name) return &a;
  return nullptr;
}

// The URI must match exactly here, whereas LookupPrefix ignores case.
const XmlAttribute* XmlElement::FindAttributeNS(std::string_view namespaceURI,
                                                std::string_view localName) const noexcept {
  for (const XmlAttribute& a : Attributes())
    if (a.localName == localName && a.namespaceURI == namespaceURI) return &a;
  return nullptr;
}

const XmlAttribute* XmlElement::FindAttributeByNameOrLocalName(
    std::string_view name) const noexcept {
  for (const XmlAttribute& a : Attributes())
    if (a.name == name || a.localName == name) return &a;
  return nullptr;
}

void XmlElement::ReserveAttributes(XmlDocument& document, std::size_t count) {
  const std::size_t have = attributes_ ? attributes_->count : 0;
  const std::size_t room = attributes_ ? attributes_->capacity : 0;
  if (have + count <= room) return;
  // With 2 attributes in a block of 2, asking for 1 more gives max(3, 4) = 4 places. The old block
  // stays in the arena, but references into it no longer reach the element's attributes.
  const std::size_t capacity = std::max(have + count, 2 * room);
  void* p = document.Arena().Allocate(sizeof(AttributeBlock) + capacity * sizeof(XmlAttribute),
                                      alignof(XmlAttribute));
  auto* grown = std::construct_at(static_cast<AttributeBlock*>(p),
                                  AttributeBlock{static_cast<std::uint32_t>(have),
                                                 static_cast<std::uint32_t>(capacity)});
  // Places past the copied ones stay unconstructed until PushAttribute fills them.
  if (have) std::uninitialized_copy_n(attributes_->Items(), have, grown->Items());
  attributes_ = grown;
}

void XmlElement::ReserveAttributes(std::size_t count) { ReserveAttributes(Document(), count); }

XmlAttribute& XmlElement::PushAttribute(XmlDocument& document) {
  // Built elements get their attributes one at a time, mostly one or two of them: room
  // grows by doubling from one.
  if (!attributes_ || attributes_->count == attributes_->capacity)
    ReserveAttributes(document, attributes_ ? attributes_->capacity : 1);
  // The reference holds until the next growth, so finish with it before adding another attribute.
  return *std::construct_at(attributes_->Items() + attributes_->count++);
}

void XmlElement::SetAttribute(std::string_view name, std::string_view value) {
  XmlDocument& document = Document();
  XmlArena& arena = document.Arena();
  // Matches the name as written, prefix included, so the same attribute under another prefix is
  // not found here.
  for (XmlAttribute& a : MutableAttributes())
    if (a.name == name) {
      a.value = arena.Copy(value);
      // The new value may bind the prefix to another URI, which makes remembered lookups wrong.
      if (a.IsNamespaceDeclaration()) document.NamespacesChanged();
      return;
    }
  std::string_view prefix, local;
  SplitQualifiedName(name, prefix, local);
  std::string_view uri;
  if (name == kXmlns || prefix == kXmlns)
    uri = kXmlnsNamespace;
  else if (!prefix.empty())
    uri = document.InternURI(LookupNamespaceURI(prefix));
  XmlAttribute& a = PushAttribute(document);
  a.name = arena.Copy(name);
  // Points into the arena copy, since the caller's string may be gone later. For "p:id" it starts
  // at 4 - 2 = 2.
  a.localName = name == kXmlns ? kXmlns : a.name.substr(a.name.size() - local.size());
  a.namespaceURI = uri;
  a.value = arena.Copy(value);
  // Has to follow the push, as MarkDeclaring inspects the last attribute.
  if (a.IsNamespaceDeclaration()) MarkDeclaring(document);
}

void XmlElement::MarkDeclaring(XmlDocument& document) noexcept {
  declares_ = true;
  // This counts xmlns="" as well, because the test looks at the prefix and not at the value.
  if (attributes_->Items()[attributes_->count - 1].DeclaredPrefix().empty())
    document.NoteDefaultDeclaration();
  document.NamespacesChanged();
}

void XmlElement::SetAttributeNS(std::string_view localName, std::string_view namespaceURI,
                                std::string_view value) {
  // An attribute without a prefix is in no namespace, so nothing needs declaring.
  if (namespaceURI.empty()) {
    SetAttribute(localName, value);
    return;
  }
  XmlDocument& document = Document();
  XmlArena& arena = document.Arena();
  for (XmlAttribute& a : MutableAttributes())
    if (a.localName == localName && a.namespaceURI == namespaceURI) {
      a.value = arena.Copy(value);
      return;
    }
  // Finding the prefix may itself add a declaration to this element and move its attributes; as an
  // argument it is finished before the new attribute takes its place.
  PushAttributeNS(document, FindOrDeclarePrefix(namespaceURI), localName, namespaceURI, value);
}

// Neither looks for an existing attribute nor declares the prefix, so the caller must know that
// the attribute is new and the prefix is in scope.
void XmlElement::AddAttributeNS(std::string_view boundPrefix, std::string_view localName,
                                std::string_view namespaceURI, std::string_view value) {
  PushAttributeNS(Document(), boundPrefix, localName, namespaceURI, value);
}

void XmlElement::PushAttributeNS(XmlDocument& document, std::string_view prefix,
                                 std::string_view localName, std::string_view namespaceURI,
                                 std::string_view value) {
  XmlArena& arena = document.Arena();
  XmlAttribute& a = PushAttribute(document);
  a.name = arena.Concat({prefix, ":", localName});
  // The prefix must not be empty, or the name would start with a colon. "p" and "id" give "p:id",
  // with the local name from 2.
  a.localName = a.name.substr(prefix.size() + 1);
  a.namespaceURI = document.InternURI(namespaceURI);
  a.value = arena.Copy(value);
  if (a.IsNamespaceDeclaration()) MarkDeclaring(document);
}

void XmlElement::DeclareNamespace(std::string_view prefix, std::string_view namespaceURI) {
  // Going through SetAttribute means that declaring a prefix twice on one element replaces its URI
  // instead of adding a duplicate.
  SetAttribute(prefix.empty() ? std::string(kXmlns) : "xmlns:" + std::string(prefix),
               namespaceURI);
}

std::string_view XmlElement::LookupNamespaceURI(std::string_view prefix) const noexcept {
  // XML fixes these two bindings, so they hold without a declaration.
  if (prefix == "xml") return kXmlNamespace;
  if (prefix == kXmlns) return kXmlnsNamespace;
  const XmlAttribute* d = FindDeclaration(this, prefix);
  // Empty both for an undeclared prefix and for one declared with an empty value; IsPrefixBound
  // tells them apart.
  return d ? d->value : std::string_view();
}

bool XmlElement::IsPrefixBound(std::string_view prefix) const noexcept {
  if (prefix == "xml" || prefix == kXmlns) return true;
  return FindDeclaration(this, prefix) != nullptr;
}

// On failure `prefix` is left untouched. The result depends on the nearest declaring element,
// which is therefore the key under which it is remembered.
bool XmlElement::LookupPrefix(std::string_view namespaceURI, std::string& prefix,
                              bool allowDefault) const {
  if (namespaceURI.empty()) return false;
  if (namespaceURI == kXmlNamespace) {
    prefix = "xml";
    return true;
  }
  // Elements without declarations see what their nearest declaring ancestor sees.
  const XmlElement* scope = this;
  while (scope && !scope->declares_) scope = scope->ParentElement();
  if (!scope) return false;
  XmlDocument& document = Document();
  if (const XmlDocument::PrefixLookup* known =
          document.FindPrefixLookup(scope, namespaceURI, allowDefault)) {
    // Failures are remembered too, which spares repeated searches up to the root.
    if (known->found) prefix = known->prefix;
    return known->found;
  }
  for (const XmlElement* e = scope; e; e = e->ParentElement())
    for (const XmlAttribute& a : e->Attributes()) {
      if (!a.IsNamespaceDeclaration() || a.value.empty() || !SameText(a.value, namespaceURI))
        continue;
      std::string_view p = a.DeclaredPrefix();
      // In XML a default namespace does not apply to attributes, so callers that need a written
      // prefix must refuse it.
      if (p.empty() && !allowDefault) continue;
      // A nearer declaration of the same prefix hides this one.
      if (FindDeclaration(scope, p) != &a) continue;
      document.KeepPrefixLookup(scope, namespaceURI, allowDefault, true, p);
      prefix = p;
      return true;
    }
  document.KeepPrefixLookup(scope, namespaceURI, allowDefault, false, {});
  return false;
}

std::string XmlElement::GeneratePrefix() {
  for (;;) {
    std::string candidate = Document().NextGeneratedPrefixCandidate();
    // If NS1 is already bound in scope, the next round tries NS2; the counter moves on with every
    // try.
    if (!IsPrefixBound(candidate)) return candidate;
  }
}

std::string XmlElement::FindOrDeclarePrefix(std::string_view namespaceURI) {
  std::string prefix;
  if (LookupPrefix(namespaceURI, prefix)) return prefix;
  prefix = GeneratePrefix();
  // Declared on this element, so its descendants can use the prefix but its siblings cannot.
  DeclareNamespace(prefix, namespaceURI);
  return prefix;
}

// May add a declaration to this element, even when the result is meant for a text or attribute
// value.
std::string XmlElement::QualifyName(std::string_view namespaceURI, std::string_view localName) {
  return FindOrDeclarePrefix(namespaceURI) + ':' + std::string(localName);
}

XmlNode& XmlElement::Child(std::size_t index) const {
  // The index must be below the number of children, as the walk does not check for the end. It
  // starts from the first child at every call, so a loop over indexes is quadratic.
  XmlNode* node = FirstChild();
  while (index-- > 0) node = node->NextSibling();
  return *node;
}

bool XmlElement::EmbeddedText(std::string_view& text) const noexcept {
  if (embedded_ == kEmbeddedView)
    text = {content_.view.data, content_.view.size};
  else if (embedded_ >= kEmbeddedInline)
    text = {content_.bytes, std::size_t(embedded_ - kEmbeddedInline)};
  else
    return false;
  return true;
}

XmlElement* XmlElement::FirstChildElement() const noexcept {
  // Must come before the child pointers are read, since embedded text occupies the same bytes.
  if (embedded_) return nullptr;
  for (XmlNode* c = content_.children.first; c; c = c->NextSibling())
    if (c->IsElement()) return static_cast<XmlElement*>(c);
  return nullptr;
}

std::vector<XmlElement*> XmlElement::ChildElements() const {
  std::vector<XmlElement*> out;
  if (embedded_) return out;
  for (XmlNode* c = content_.children.first; c; c = c->NextSibling())
    if (c->IsElement()) out.push_back(static_cast<XmlElement*>(c));
  return out;
}

void XmlElement::AppendShortText(XmlDocument& document, std::string_view data) {
  if (data.empty()) return;
  // count_ includes an embedded text, so a second text turns the first into a node by way of
  // AppendChild.
  if (count_ != 0) {
    AppendTextNode(document, XmlNodeType::Text, data);
    return;
  }
  if (data.size() <= sizeof content_.bytes) {
    std::memcpy(content_.bytes, data.data(), data.size());
    embedded_ = static_cast<std::uint8_t>(kEmbeddedInline + data.size());
  } else {
    const std::string_view copy = document.Arena().Copy(data);
    content_.view = {copy.data(), copy.size()};
    embedded_ = kEmbeddedView;
  }
  // An embedded text counts as one child, which is why MaterializeText leaves the count alone.
  count_ = 1;
}

void XmlElement::MaterializeText() const {
  std::string_view text;
  EmbeddedText(text);
  XmlArena& arena = Document().Arena();
  // Inline bytes are where the child pointers go.
  if (embedded_ != kEmbeddedView) text = arena.Copy(text);
  // Only the representation changes, not the content, so const callers may trigger it.
  auto* self = const_cast<XmlElement*>(this);
  XmlTextNode* node = arena.Make<XmlTextNode>(XmlNodeType::Text, self, text);
  self->embedded_ = 0;
  content_.children = {node, node};
}

void XmlElement::AppendChild(XmlNode& node) {
  // Without this, linking the node would overwrite the embedded text.
  if (embedded_) MaterializeText();
  if (content_.children.last)
    content_.children.last->next_ = &node;
  else
    content_.children.first = &node;
  // The node must be new and unlinked: its own next_ is not reset here.
  content_.children.last = &node;
  ++count_;
}

XmlElement& XmlElement::AppendElement(XmlDocument& document, const XmlName* name) {
  XmlElement* child = document.Arena().Make<XmlElement>(this, name);
  AppendChild(*child);
  return *child;
}

void XmlElement::EnsureBinding(std::string_view prefix, std::string_view namespaceURI) {
  if (prefix == "xml" || prefix == kXmlns) return;
  if (namespaceURI.empty() && !prefix.empty()) return;  // cannot be expressed; left as given
  // Under xmlns="urn:a", a child with no prefix and no namespace gets xmlns="", which keeps it out
  // of "urn:a".
  if (LookupNamespaceURI(prefix) != namespaceURI) DeclareNamespace(prefix, namespaceURI);
}

XmlElement& XmlElement::AddElement(std::string_view localName) {
  XmlDocument& document = Document();
  // The child is linked to its parent first, so that EnsureBinding can see the declarations around
  // it.
  XmlElement& child = AppendElement(document, document.InternName({}, localName, {}));
  // Without a default namespace anywhere, no-namespace is what every element has.
  if (document.DefaultNamespaceDeclared()) child.EnsureBinding({}, {});
  return child;
}

XmlElement& XmlElement::AddElementNS(std::string_view localName, std::string_view namespaceURI) {
  if (namespaceURI.empty()) return AddElement(localName);
  XmlDocument& document = Document();
  std::string prefix;
  // Elements may use a default namespace, in which case the prefix found is empty.
  if (LookupPrefix(namespaceURI, prefix, /*allowDefault=*/true))
    return AppendElement(document, document.InternName(prefix, localName, namespaceURI));
  // The child needs a place in the tree before a prefix can be checked against its scope, so it
  // starts with a provisional name that is replaced below.
  XmlElement& child = AppendElement(document, document.InternName({}, localName, namespaceURI));
  prefix = child.GeneratePrefix();
  child.name_ = document.InternName(prefix, localName, namespaceURI);
  // The declaration sits on the child, so a later sibling in the same namespace does not see it
  // and gets a prefix of its own.
  child.DeclareNamespace(prefix, namespaceURI);
  return child;
}

XmlElement& XmlElement::AddElementQualified(std::string_view qualifiedName,
                                            std::string_view namespaceURI) {
  std::string_view prefix, local;
  SplitQualifiedName(qualifiedName, prefix, local);
  XmlDocument& document = Document();
  // The caller's prefix is kept even if another one is bound to this URI; where it means something
  // else, the child redeclares it.
  XmlElement& child = AppendElement(document, document.InternName(prefix, local, namespaceURI));
  child.EnsureBinding(prefix, namespaceURI);
  return child;
}

XmlTextNode& XmlElement::AppendTextNode(XmlDocument& document, XmlNodeType type,
                                        std::string_view data) {
  XmlTextNode* node = document.Arena().Make<XmlTextNode>(type, this, document.Arena().Copy(data));
  AppendChild(*node);
  return *node;
}

// A large text is kept as it is rather than copied.
XmlTextNode& XmlElement::AppendOwnedText(XmlDocument& document, XmlNodeType type,
                                         std::string data) {
  if (data.size() < kKeptAsIs) return AppendTextNode(document, type, data);
  // Appended empty first, because SetData finds the document by climbing from the node.
  XmlTextNode& node = AppendTextNode(document, type, {});
  node.SetData(std::move(data));
  return node;
}

XmlTextNode& XmlElement::AddText(std::string text) {
  return AppendOwnedText(Document(), XmlNodeType::Text, std::move(text));
}
XmlTextNode& XmlElement::AddCData(std::string text) {
  return AppendOwnedText(Document(), XmlNodeType::CData, std::move(text));
}
XmlTextNode& XmlElement::AddComment(std::string text) {
  return AppendOwnedText(Document(), XmlNodeType::Comment, std::move(text));
}
XmlTextNode& XmlElement::AddProcessingInstruction(std::string target, std::string data) {
  XmlDocument& document = Document();
  XmlTextNode& node =
      AppendOwnedText(document, XmlNodeType::ProcessingInstruction, std::move(data));
  node.TheExtra(document).target = document.Arena().Copy(target);
  return node;
}

void XmlElement::SetText(std::string text) {
  // Has to come first: AppendShortText embeds the text only while the element has no children. An
  // empty text then leaves the element without any child.
  RemoveChildren();
  if (text.size() >= kKeptAsIs)
    AddText(std::move(text));
  else
    AppendShortText(Document(), text);
}

void XmlElement::SetTextProducer(std::shared_ptr<const XmlTextProducer> producer) {
  RemoveChildren();
  // The empty text node exists to carry the producer; unlike SetText, AddText makes a node even
  // for an empty string.
  AddText({}).SetProducer(std::move(producer));
}

}  // namespace norvo
