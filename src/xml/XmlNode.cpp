// Element tree operations, including the prefix rules used when documents are built:
// nearest declaration in scope (URIs compared without regard to case), otherwise a
// generated prefix declared where it is first needed.
#include "xml/XmlNode.h"
#include "xml/XmlParseObserver.h"

#include "platform/Text.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNamespaces.h"

namespace norvo {

namespace {
constexpr std::string_view kXmlns = "xmlns";

// The declaration of `prefix` nearest to `from`, or nullptr.
const XmlAttribute* FindDeclaration(const XmlElement* from, std::string_view prefix) noexcept {
  for (const XmlElement* e = from; e; e = e->ParentElement())
    for (const XmlAttribute& a : e->Attributes())
      if (a.IsNamespaceDeclaration() && a.DeclaredPrefix() == prefix) return &a;
  return nullptr;
}
}  // namespace

void SplitQualifiedName(std::string_view qualifiedName, std::string_view& prefix,
                        std::string_view& localName) noexcept {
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

XmlTextNode::XmlTextNode(XmlNodeType type, XmlDocument& document, XmlElement* parent,
                         std::string data, std::string target)
    : XmlNode(type, document, parent), data_(std::move(data)), target_(std::move(target)) {}

void XmlTextNode::ReadDiverted() const {
  std::string text;
  if (diversion_->ReadText(text)) data_ = std::move(text);
  diversionRead_ = true;
}

// ---- XmlAttribute

std::string_view XmlAttribute::Prefix() const noexcept {
  std::string_view prefix, local;
  SplitQualifiedName(name, prefix, local);
  return prefix;
}

bool XmlAttribute::IsNamespaceDeclaration() const noexcept {
  return name == kXmlns || (name.size() > 6 && std::string_view(name).substr(0, 6) == "xmlns:");
}

std::string_view XmlAttribute::DeclaredPrefix() const noexcept {
  return name == kXmlns ? std::string_view() : std::string_view(name).substr(6);
}

// ---- XmlElement

XmlElement::XmlElement(XmlDocument& document, XmlElement* parent, std::string prefix,
                       std::string localName, std::string namespaceURI)
    : XmlNode(XmlNodeType::Element, document, parent),
      prefix_(std::move(prefix)),
      localName_(std::move(localName)),
      namespaceURI_(std::move(namespaceURI)) {}

// Post-order through the parent links, last child first: each node is freed once it has no
// children, so no destructor recurses, and nothing is allocated, which matters when the
// tree goes because memory ran out while it was built.
XmlElement::~XmlElement() {
  XmlElement* node = this;
  for (;;) {
    if (node->children_.empty()) {
      if (node == this) break;
      node = node->ParentElement();
      node->children_.pop_back();
      continue;
    }
    XmlElement* last = node->children_.back()->AsElement();
    if (last && !last->children_.empty())
      node = last;
    else
      node->children_.pop_back();
  }
}

std::string XmlElement::QualifiedName() const {
  return prefix_.empty() ? localName_ : prefix_ + ':' + localName_;
}

const XmlAttribute* XmlElement::FindAttribute(std::string_view name) const noexcept {
  for (const XmlAttribute& a : attributes_)
    if (a.name == name) return &a;
  return nullptr;
}

const XmlAttribute* XmlElement::FindAttributeNS(std::string_view namespaceURI,
                                                std::string_view localName) const noexcept {
  for (const XmlAttribute& a : attributes_)
    if (a.localName == localName && a.namespaceURI == namespaceURI) return &a;
  return nullptr;
}

const XmlAttribute* XmlElement::FindAttributeByNameOrLocalName(
    std::string_view name) const noexcept {
  for (const XmlAttribute& a : attributes_)
    if (a.name == name || a.localName == name) return &a;
  return nullptr;
}

void XmlElement::SetAttribute(std::string_view name, std::string_view value) {
  for (XmlAttribute& a : attributes_)
    if (a.name == name) {
      a.value = value;
      return;
    }
  XmlAttribute a;
  a.name = name;
  a.value = value;
  std::string_view prefix, local;
  SplitQualifiedName(name, prefix, local);
  if (name == kXmlns) {
    a.localName = kXmlns;
    a.namespaceURI = kXmlnsNamespace;
  } else if (prefix == kXmlns) {
    a.localName = local;
    a.namespaceURI = kXmlnsNamespace;
  } else {
    a.localName = local;
    if (!prefix.empty()) a.namespaceURI = LookupNamespaceURI(prefix);
  }
  attributes_.push_back(std::move(a));
}

void XmlElement::SetAttributeNS(std::string_view localName, std::string_view namespaceURI,
                                std::string_view value) {
  if (namespaceURI.empty()) {
    SetAttribute(localName, value);
    return;
  }
  for (XmlAttribute& a : attributes_)
    if (a.localName == localName && a.namespaceURI == namespaceURI) {
      a.value = value;
      return;
    }
  std::string prefix = FindOrDeclarePrefix(namespaceURI);
  XmlAttribute a;
  a.name = prefix + ':' + std::string(localName);
  a.localName = localName;
  a.namespaceURI = namespaceURI;
  a.value = value;
  attributes_.push_back(std::move(a));
}

void XmlElement::DeclareNamespace(std::string_view prefix, std::string_view namespaceURI) {
  SetAttribute(prefix.empty() ? std::string(kXmlns) : "xmlns:" + std::string(prefix),
               namespaceURI);
}

std::string_view XmlElement::LookupNamespaceURI(std::string_view prefix) const noexcept {
  if (prefix == "xml") return kXmlNamespace;
  if (prefix == kXmlns) return kXmlnsNamespace;
  const XmlAttribute* d = FindDeclaration(this, prefix);
  return d ? std::string_view(d->value) : std::string_view();
}

bool XmlElement::IsPrefixBound(std::string_view prefix) const noexcept {
  if (prefix == "xml" || prefix == kXmlns) return true;
  return FindDeclaration(this, prefix) != nullptr;
}

bool XmlElement::LookupPrefix(std::string_view namespaceURI, std::string& prefix,
                              bool allowDefault) const {
  if (namespaceURI.empty()) return false;
  if (namespaceURI == kXmlNamespace) {
    prefix = "xml";
    return true;
  }
  for (const XmlElement* e = this; e; e = e->ParentElement())
    for (const XmlAttribute& a : e->Attributes()) {
      if (!a.IsNamespaceDeclaration() || a.value.empty() || !SameText(a.value, namespaceURI))
        continue;
      std::string_view p = a.DeclaredPrefix();
      if (p.empty() && !allowDefault) continue;
      // A nearer declaration of the same prefix hides this one.
      if (FindDeclaration(this, p) != &a) continue;
      prefix = p;
      return true;
    }
  return false;
}

std::string XmlElement::GeneratePrefix() {
  for (;;) {
    std::string candidate = Document().NextGeneratedPrefixCandidate();
    if (!IsPrefixBound(candidate)) return candidate;
  }
}

std::string XmlElement::FindOrDeclarePrefix(std::string_view namespaceURI) {
  std::string prefix;
  if (LookupPrefix(namespaceURI, prefix)) return prefix;
  prefix = GeneratePrefix();
  DeclareNamespace(prefix, namespaceURI);
  return prefix;
}

std::string XmlElement::QualifyName(std::string_view namespaceURI, std::string_view localName) {
  return FindOrDeclarePrefix(namespaceURI) + ':' + std::string(localName);
}

XmlElement* XmlElement::FirstChildElement() const noexcept {
  for (const auto& c : children_)
    if (c->IsElement()) return static_cast<XmlElement*>(c.get());
  return nullptr;
}

std::vector<XmlElement*> XmlElement::ChildElements() const {
  std::vector<XmlElement*> out;
  for (const auto& c : children_)
    if (c->IsElement()) out.push_back(static_cast<XmlElement*>(c.get()));
  return out;
}

XmlElement& XmlElement::AppendElement(std::string prefix, std::string localName,
                                      std::string namespaceURI) {
  auto child = std::make_unique<XmlElement>(Document(), this, std::move(prefix),
                                            std::move(localName), std::move(namespaceURI));
  XmlElement& ref = *child;
  children_.push_back(std::move(child));
  return ref;
}

void XmlElement::EnsureBinding(std::string_view prefix, std::string_view namespaceURI) {
  if (prefix == "xml" || prefix == kXmlns) return;
  if (namespaceURI.empty() && !prefix.empty()) return;  // cannot be expressed; left as given
  if (LookupNamespaceURI(prefix) != namespaceURI) DeclareNamespace(prefix, namespaceURI);
}

XmlElement& XmlElement::AddElement(std::string_view localName) {
  XmlElement& child = AppendElement({}, std::string(localName), {});
  child.EnsureBinding({}, {});
  return child;
}

XmlElement& XmlElement::AddElementNS(std::string_view localName, std::string_view namespaceURI) {
  if (namespaceURI.empty()) return AddElement(localName);
  std::string prefix;
  if (LookupPrefix(namespaceURI, prefix, /*allowDefault=*/true))
    return AppendElement(std::move(prefix), std::string(localName), std::string(namespaceURI));
  XmlElement& child = AppendElement({}, std::string(localName), std::string(namespaceURI));
  child.prefix_ = child.GeneratePrefix();
  child.DeclareNamespace(child.prefix_, namespaceURI);
  return child;
}

XmlElement& XmlElement::AddElementQualified(std::string_view qualifiedName,
                                            std::string_view namespaceURI) {
  std::string_view prefix, local;
  SplitQualifiedName(qualifiedName, prefix, local);
  XmlElement& child = AppendElement(std::string(prefix), std::string(local),
                                    std::string(namespaceURI));
  child.EnsureBinding(prefix, namespaceURI);
  return child;
}

XmlTextNode& XmlElement::AppendTextNode(XmlNodeType type, std::string data, std::string target) {
  auto node = std::make_unique<XmlTextNode>(type, Document(), this, std::move(data),
                                            std::move(target));
  XmlTextNode& ref = *node;
  children_.push_back(std::move(node));
  return ref;
}

XmlTextNode& XmlElement::AddText(std::string text) {
  return AppendTextNode(XmlNodeType::Text, std::move(text));
}
XmlTextNode& XmlElement::AddCData(std::string text) {
  return AppendTextNode(XmlNodeType::CData, std::move(text));
}
XmlTextNode& XmlElement::AddComment(std::string text) {
  return AppendTextNode(XmlNodeType::Comment, std::move(text));
}
XmlTextNode& XmlElement::AddProcessingInstruction(std::string target, std::string data) {
  return AppendTextNode(XmlNodeType::ProcessingInstruction, std::move(data), std::move(target));
}

void XmlElement::SetText(std::string text) {
  children_.clear();
  if (!text.empty()) AddText(std::move(text));
}

void XmlElement::SetTextProducer(std::shared_ptr<const XmlTextProducer> producer) {
  children_.clear();
  AddText({}).SetProducer(std::move(producer));
}

}  // namespace norvo
