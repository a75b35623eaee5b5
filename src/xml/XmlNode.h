// The XML element tree: elements with ordered attributes and children, and character
// nodes (text, CDATA, comment, processing instruction). Namespace declarations are
// ordinary attributes ("xmlns", "xmlns:p"), so an element's in-scope bindings are its own
// declarations and those of its ancestors.
//
// Nodes live in their document's arena (XmlArena.h): children are linked, attributes
// are an array, names are interned once per document and strings are views into the
// arena. A node is never freed on its own; the document frees them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlTextProducer.h"

namespace norvo {

class XmlDocument;
class XmlElement;
class XmlTextNode;
class XmlTextDiversion;

enum class XmlNodeType : std::uint8_t { Element, Text, CData, Comment, ProcessingInstruction };

// An element's name, shared by all elements of a document that carry it.
struct XmlName {
  std::string_view prefix;
  std::string_view localName;
  std::string_view namespaceURI;
};

class XmlNode {
public:
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  XmlNodeType Type() const noexcept { return type_; }
  bool IsElement() const noexcept { return type_ == XmlNodeType::Element; }
  // Text or CDATA: the nodes that carry a value.
  bool IsText() const noexcept { return type_ == XmlNodeType::Text || type_ == XmlNodeType::CData; }
  XmlElement* Parent() const noexcept { return isRoot_ ? nullptr : up_.parent; }
  // Found through the document element: meant for building, not for every node read.
  XmlDocument& Document() const noexcept;
  XmlNode* NextSibling() const noexcept { return next_; }

  // nullptr when the node is of the other kind.
  XmlElement* AsElement() noexcept;
  const XmlElement* AsElement() const noexcept;
  XmlTextNode* AsTextNode() noexcept;
  const XmlTextNode* AsTextNode() const noexcept;

protected:
  XmlNode(XmlNodeType type, XmlElement* parent) noexcept : type_(type) { up_.parent = parent; }
  ~XmlNode() = default;

private:
  friend class XmlElement;
  friend class XmlDocument;
  friend class XmlTreeBuilder;

  XmlNodeType type_;
  bool isRoot_ = false;
  bool declares_ = false;  // an element that holds namespace declarations
  // An element whose only child is a short plain text (parsed, or set as its text) keeps
  // it inside itself until a reader asks for the node: kEmbeddedView, or kEmbeddedInline
  // + the length of text stored in the element's own bytes. Most leaves of a request are
  // never read as nodes, and a response's are only written.
  std::uint8_t embedded_ = 0;
  std::uint32_t count_ = 0;  // an element's number of children
  union Up {
    XmlElement* parent;
    XmlDocument* document;  // the document element's
  } up_;
  XmlNode* next_ = nullptr;
};

// Text, CDATA section, comment or processing instruction.
class XmlTextNode final : public XmlNode {
public:
  XmlTextNode(XmlNodeType type, XmlElement* parent, std::string_view data) noexcept
      : XmlNode(type, parent), data_(data.data()), size_(data.size()) {}

  // The character data (for a processing instruction: what follows the target). Text
  // that went to a diversion is read back from it on first use, where it was kept.
  std::string_view Data() const {
    if (extra_ && extra_->diversion && !extra_->diversionRead) ReadDiverted();
    return {data_, size_};
  }
  // Moves the data out, leaving the node empty: lets a large value be freed as soon as it
  // has been decoded.
  std::string TakeData();
  // Takes `data` over as it is, without a copy (a large text).
  void SetData(std::string data);
  // Target of a processing instruction.
  std::string_view Target() const noexcept { return extra_ ? extra_->target : std::string_view(); }

  // A text node whose content is generated while the document is written.
  const std::shared_ptr<const XmlTextProducer>& Producer() const noexcept;
  void SetProducer(std::shared_ptr<const XmlTextProducer> producer);

  // A parsed text that went to a diversion instead of into Data() (XmlParseObserver.h).
  const std::shared_ptr<XmlTextDiversion>& Diversion() const noexcept;
  void SetDiversion(std::shared_ptr<XmlTextDiversion> diversion);

private:
  friend class XmlElement;
  friend class XmlTreeBuilder;
  // What few text nodes need; the document owns the objects pointed to.
  struct Extra {
    std::string_view target;
    const std::shared_ptr<const XmlTextProducer>* producer = nullptr;
    const std::shared_ptr<XmlTextDiversion>* diversion = nullptr;
    std::string* owned = nullptr;
    bool diversionRead = false;
  };
  Extra& TheExtra(XmlDocument& document);
  void ReadDiverted() const;

  mutable const char* data_;
  mutable std::size_t size_;
  Extra* extra_ = nullptr;
};

struct XmlAttribute {
  std::string_view name;          // qualified name as written: "href", "xsi:type", "xmlns:NS1"
  std::string_view localName;     // "href", "type", "NS1"; "xmlns" for a default declaration
  std::string_view namespaceURI;  // empty when unprefixed; kXmlnsNamespace for declarations
  std::string_view value;

  std::string_view Prefix() const noexcept;
  bool IsNamespaceDeclaration() const noexcept;
  // For a declaration: the prefix it binds ("" for the default namespace).
  std::string_view DeclaredPrefix() const noexcept;
};

// An element's children in order, as node pointers.
class XmlChildren {
public:
  class iterator {
  public:
    using value_type = XmlNode*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(XmlNode* node) noexcept : node_(node) {}
    XmlNode* operator*() const noexcept { return node_; }
    iterator& operator++() noexcept {
      node_ = node_->NextSibling();
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator&) const = default;

  private:
    XmlNode* node_ = nullptr;
  };

  XmlChildren(XmlNode* first, std::size_t size) noexcept : first_(first), size_(size) {}
  iterator begin() const noexcept { return iterator(first_); }
  iterator end() const noexcept { return iterator(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

private:
  XmlNode* first_;
  std::size_t size_;
};

class XmlElement final : public XmlNode {
public:
  XmlElement(XmlElement* parent, const XmlName* name) noexcept
      : XmlNode(XmlNodeType::Element, parent), name_(name) {}

  std::string_view LocalName() const noexcept { return name_->localName; }
  std::string_view NamespaceURI() const noexcept { return name_->namespaceURI; }
  std::string_view Prefix() const noexcept { return name_->prefix; }
  // "prefix:local", or the local name when there is no prefix.
  std::string QualifiedName() const;
  XmlElement* ParentElement() const noexcept { return Parent(); }

  // ---- attributes, in the order set or parsed
  std::span<const XmlAttribute> Attributes() const noexcept {
    if (!attributes_) return {};
    return {attributes_->Items(), attributes_->count};
  }
  // By qualified name exactly as written.
  const XmlAttribute* FindAttribute(std::string_view name) const noexcept;
  // By namespace URI and local name, both compared exactly.
  const XmlAttribute* FindAttributeNS(std::string_view namespaceURI,
                                      std::string_view localName) const noexcept;
  // First attribute in document order whose qualified name or local name is `name`,
  // in any namespace or none.
  const XmlAttribute* FindAttributeByNameOrLocalName(std::string_view name) const noexcept;

  // Sets a plain attribute or a declaration ("xmlns", "xmlns:p"). A prefixed name keeps the
  // namespace its prefix has in scope now. An attribute of the same name keeps its place.
  void SetAttribute(std::string_view name, std::string_view value);
  // Sets an attribute in a namespace, prefixed by the nearest declaration of that namespace
  // in scope; without one, a generated prefix is declared on this element.
  void SetAttributeNS(std::string_view localName, std::string_view namespaceURI,
                      std::string_view value);
  // SetAttributeNS for an element without that attribute yet, under a prefix the caller
  // has found bound to the namespace in scope here: a writer that sets the same attribute
  // on many elements then looks the prefix up once.
  void AddAttributeNS(std::string_view boundPrefix, std::string_view localName,
                      std::string_view namespaceURI, std::string_view value);
  // Room for `count` more attributes at once, for a writer that knows how many follow.
  void ReserveAttributes(std::size_t count);
  // Adds xmlns:prefix="uri" (xmlns="uri" for an empty prefix) to this element.
  void DeclareNamespace(std::string_view prefix, std::string_view namespaceURI);

  // ---- namespaces in scope (this element and its ancestors)
  // URI bound to a prefix ("" = default namespace); empty when unbound.
  std::string_view LookupNamespaceURI(std::string_view prefix) const noexcept;
  bool IsPrefixBound(std::string_view prefix) const noexcept;
  // Whether any attribute here declares a namespace.
  bool DeclaresNamespaces() const noexcept { return declares_; }
  // Prefix of the nearest declaration of the namespace (URI compared without regard to
  // case) that is not shadowed here; false when there is none. The default namespace
  // counts only when allowDefault is set (never for attributes and qualified values).
  bool LookupPrefix(std::string_view namespaceURI, std::string& prefix,
                    bool allowDefault = false) const;
  // The prefix of the namespace seen from this element, or a generated one declared on
  // this element. Used for qualified names inside attribute values.
  std::string FindOrDeclarePrefix(std::string_view namespaceURI);
  // FindOrDeclarePrefix(namespaceURI) + ":" + localName.
  std::string QualifyName(std::string_view namespaceURI, std::string_view localName);

  // ---- children, in the order added or parsed
  // A text kept inside the element becomes a node here, in the document's memory.
  XmlChildren Children() const { return {FirstChild(), count_}; }
  std::size_t ChildCount() const noexcept { return count_; }
  XmlNode* FirstChild() const {
    if (embedded_) MaterializeText();
    return content_.children.first;
  }
  // Walks the children: meant for the first few.
  XmlNode& Child(std::size_t index) const;
  // The text when the element's only child is a parsed text not yet read as a node:
  // lets a reader take it without making the node.
  bool EmbeddedText(std::string_view& text) const noexcept;
  XmlElement* FirstChildElement() const noexcept;
  std::vector<XmlElement*> ChildElements() const;

  // Child without namespace. Under a default namespace it declares xmlns="".
  XmlElement& AddElement(std::string_view localName);
  // Child in a namespace, prefixed by the nearest declaration in scope (the default
  // namespace included); without one, it takes a generated prefix and declares it itself.
  XmlElement& AddElementNS(std::string_view localName, std::string_view namespaceURI);
  // Child with the prefix given in the qualified name ("SOAP-ENV:Body", or none for the
  // default namespace); declares the prefix itself when it is not bound to the URI in scope.
  XmlElement& AddElementQualified(std::string_view qualifiedName, std::string_view namespaceURI);

  XmlTextNode& AddText(std::string text);
  XmlTextNode& AddCData(std::string text);
  XmlTextNode& AddComment(std::string text);
  XmlTextNode& AddProcessingInstruction(std::string target, std::string data);
  // Replaces all children by one text node; an empty text leaves the element empty.
  void SetText(std::string text);
  // Replaces all children by one text node generated while the document is written.
  void SetTextProducer(std::shared_ptr<const XmlTextProducer> producer);
  // Texts at least this long are kept in their own string instead of copied.
  static constexpr std::size_t kKeptAsIs = 64 * 1024;

  // The children stay in the document's memory until it goes.
  void RemoveChildren() noexcept {
    embedded_ = 0;
    content_.children = {};
    count_ = 0;
  }

private:
  friend class XmlTreeBuilder;
  friend class XmlDocument;
  XmlElement& AppendElement(XmlDocument& document, const XmlName* name);
  XmlTextNode& AppendTextNode(XmlDocument& document, XmlNodeType type, std::string_view data);
  XmlTextNode& AppendOwnedText(XmlDocument& document, XmlNodeType type, std::string data);
  // A plain text shorter than kKeptAsIs, kept inside the element while it is the only
  // child; an empty one adds nothing.
  void AppendShortText(XmlDocument& document, std::string_view data);
  void MaterializeText() const;
  void AppendChild(XmlNode& node);
  // Room for `count` more attributes.
  void ReserveAttributes(XmlDocument& document, std::size_t count);
  XmlAttribute& PushAttribute(XmlDocument& document);
  void PushAttributeNS(XmlDocument& document, std::string_view prefix, std::string_view localName,
                       std::string_view namespaceURI, std::string_view value);
  // Notes that an attribute pushed here declares a namespace.
  void MarkDeclaring(XmlDocument& document) noexcept;
  // Makes `prefix` resolve to `namespaceURI` here, declaring it on this element if needed.
  void EnsureBinding(std::string_view prefix, std::string_view namespaceURI);
  std::string GeneratePrefix();

  // The attributes follow their count in one piece of the arena; an element without
  // attributes (most of a request) has none.
  struct AttributeBlock {
    std::uint32_t count;
    std::uint32_t capacity;
    XmlAttribute* Items() noexcept { return reinterpret_cast<XmlAttribute*>(this + 1); }
  };
  std::span<XmlAttribute> MutableAttributes() noexcept {
    if (!attributes_) return {};
    return {attributes_->Items(), attributes_->count};
  }

  static constexpr std::uint8_t kEmbeddedView = 1;
  static constexpr std::uint8_t kEmbeddedInline = 2;
  union Content {
    struct {
      XmlNode* first;
      XmlNode* last;
    } children;
    struct {
      const char* data;
      std::size_t size;
    } view;
    char bytes[16];
  };

  const XmlName* name_;
  AttributeBlock* attributes_ = nullptr;
  mutable Content content_{.children = {nullptr, nullptr}};
};

// Splits "p:local" into its parts; without a colon the prefix is empty.
void SplitQualifiedName(std::string_view qualifiedName, std::string_view& prefix,
                        std::string_view& localName) noexcept;

}  // namespace norvo
