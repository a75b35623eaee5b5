// The XML element tree: elements with ordered attributes and children, and character
// nodes (text, CDATA, comment, processing instruction). Namespace declarations are
// ordinary attributes ("xmlns", "xmlns:p"), so an element's in-scope bindings are its own
// declarations and those of its ancestors.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlTextProducer.h"

namespace norvo {

class XmlDocument;
class XmlElement;
class XmlTextNode;
class XmlTextDiversion;

enum class XmlNodeType { Element, Text, CData, Comment, ProcessingInstruction };

class XmlNode {
public:
  virtual ~XmlNode() = default;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  XmlNodeType Type() const noexcept { return type_; }
  bool IsElement() const noexcept { return type_ == XmlNodeType::Element; }
  // Text or CDATA: the nodes that carry a value.
  bool IsText() const noexcept { return type_ == XmlNodeType::Text || type_ == XmlNodeType::CData; }
  XmlElement* Parent() const noexcept { return parent_; }
  XmlDocument& Document() const noexcept { return *document_; }

  // nullptr when the node is of the other kind.
  XmlElement* AsElement() noexcept;
  const XmlElement* AsElement() const noexcept;
  XmlTextNode* AsTextNode() noexcept;
  const XmlTextNode* AsTextNode() const noexcept;

protected:
  XmlNode(XmlNodeType type, XmlDocument& document, XmlElement* parent)
      : type_(type), document_(&document), parent_(parent) {}

private:
  XmlNodeType type_;
  XmlDocument* document_;
  XmlElement* parent_;
};

// Text, CDATA section, comment or processing instruction.
class XmlTextNode final : public XmlNode {
public:
  XmlTextNode(XmlNodeType type, XmlDocument& document, XmlElement* parent, std::string data,
              std::string target = {});

  // The character data (for a processing instruction: what follows the target). Text
  // that went to a diversion is read back from it on first use, where it was kept.
  const std::string& Data() const {
    if (diversion_ && !diversionRead_) ReadDiverted();
    return data_;
  }
  // Moves the data out, leaving the node empty: lets a large value be freed as soon as it
  // has been decoded.
  std::string TakeData() noexcept { return std::move(data_); }
  void SetData(std::string data) { data_ = std::move(data); }
  // Target of a processing instruction.
  const std::string& Target() const noexcept { return target_; }

  // A text node whose content is generated while the document is written.
  const std::shared_ptr<const XmlTextProducer>& Producer() const noexcept { return producer_; }
  void SetProducer(std::shared_ptr<const XmlTextProducer> producer) { producer_ = std::move(producer); }

  // A parsed text that went to a diversion instead of into Data() (XmlParseObserver.h).
  const std::shared_ptr<XmlTextDiversion>& Diversion() const noexcept { return diversion_; }
  void SetDiversion(std::shared_ptr<XmlTextDiversion> diversion) { diversion_ = std::move(diversion); }

private:
  void ReadDiverted() const;

  mutable std::string data_;
  std::string target_;
  std::shared_ptr<const XmlTextProducer> producer_;
  std::shared_ptr<XmlTextDiversion> diversion_;
  mutable bool diversionRead_ = false;
};

struct XmlAttribute {
  std::string name;          // qualified name as written: "href", "xsi:type", "xmlns:NS1"
  std::string localName;     // "href", "type", "NS1"; "xmlns" for a default declaration
  std::string namespaceURI;  // empty when unprefixed; kXmlnsNamespace for declarations
  std::string value;

  std::string_view Prefix() const noexcept;
  bool IsNamespaceDeclaration() const noexcept;
  // For a declaration: the prefix it binds ("" for the default namespace).
  std::string_view DeclaredPrefix() const noexcept;
};

class XmlElement final : public XmlNode {
public:
  XmlElement(XmlDocument& document, XmlElement* parent, std::string prefix, std::string localName,
             std::string namespaceURI);
  // Frees the subtree without recursion: request nesting depth is not limited.
  ~XmlElement() override;

  const std::string& LocalName() const noexcept { return localName_; }
  const std::string& NamespaceURI() const noexcept { return namespaceURI_; }
  const std::string& Prefix() const noexcept { return prefix_; }
  // "prefix:local", or the local name when there is no prefix.
  std::string QualifiedName() const;
  XmlElement* ParentElement() const noexcept { return Parent(); }

  // ---- attributes, in the order set or parsed
  const std::vector<XmlAttribute>& Attributes() const noexcept { return attributes_; }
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
  // Adds xmlns:prefix="uri" (xmlns="uri" for an empty prefix) to this element.
  void DeclareNamespace(std::string_view prefix, std::string_view namespaceURI);

  // ---- namespaces in scope (this element and its ancestors)
  // URI bound to a prefix ("" = default namespace); empty when unbound.
  std::string_view LookupNamespaceURI(std::string_view prefix) const noexcept;
  bool IsPrefixBound(std::string_view prefix) const noexcept;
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
  const std::vector<std::unique_ptr<XmlNode>>& Children() const noexcept { return children_; }
  std::size_t ChildCount() const noexcept { return children_.size(); }
  XmlNode& Child(std::size_t index) const noexcept { return *children_[index]; }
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
  void RemoveChildren() noexcept { children_.clear(); }

private:
  friend class XmlTreeBuilder;
  XmlElement& AppendElement(std::string prefix, std::string localName, std::string namespaceURI);
  void AppendAttribute(XmlAttribute attribute) { attributes_.push_back(std::move(attribute)); }
  XmlTextNode& AppendTextNode(XmlNodeType type, std::string data, std::string target = {});
  // Makes `prefix` resolve to `namespaceURI` here, declaring it on this element if needed.
  void EnsureBinding(std::string_view prefix, std::string_view namespaceURI);
  std::string GeneratePrefix();

  std::string prefix_;
  std::string localName_;
  std::string namespaceURI_;
  std::vector<XmlAttribute> attributes_;
  std::vector<std::unique_ptr<XmlNode>> children_;
};

// Splits "p:local" into its parts; without a colon the prefix is empty.
void SplitQualifiedName(std::string_view qualifiedName, std::string_view& prefix,
                        std::string_view& localName) noexcept;

}  // namespace norvo
