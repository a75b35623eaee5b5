// One XML document: its settings (declaration, layout, generated-prefix base), the
// per-document prefix counter and the document element.
#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/XmlArena.h"
#include "xml/XmlNode.h"

namespace norvo {

enum class XmlLayout {
  Compact,   // nothing added between markup
  Indented,  // two spaces per level, CR LF line ends
};

struct XmlDocumentOptions {
  std::string generatedPrefixBase = "NS";
  XmlLayout layout = XmlLayout::Compact;
  bool writeDeclaration = true;
  std::string declarationEncoding;  // empty: the declaration names no encoding

  // SOAP envelopes: `<?xml version="1.0"?>`, compact, prefixes NS1, NS2, ...
  static XmlDocumentOptions Soap();
  // WSDL documents: `<?xml version="1.0" encoding="utf-8"?>`, indented, prefixes ns1, ...
  static XmlDocumentOptions Wsdl();
};

// The document owns every node and string of its tree (in its arena), so a document
// stays where it was created.
class XmlDocument {
public:
  explicit XmlDocument(XmlDocumentOptions options = XmlDocumentOptions::Soap());
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  const XmlDocumentOptions& Options() const noexcept { return options_; }

  // nullptr until created or parsed.
  XmlElement* DocumentElement() const noexcept { return root_; }
  // Creates (or replaces) the document element with the prefix of its qualified name and
  // declares that prefix on it when the namespace is not empty.
  XmlElement& CreateDocumentElement(std::string_view qualifiedName,
                                    std::string_view namespaceURI = {});

  // Next candidate of the generated-prefix sequence: base + 1, base + 2, ...
  std::string NextGeneratedPrefixCandidate();

  // ---- storage of the tree
  XmlArena& Arena() noexcept { return arena_; }
  const XmlArena& Arena() const noexcept { return arena_; }
  // The one copy of a name in this document.
  const XmlName* InternName(std::string_view prefix, std::string_view localName,
                            std::string_view namespaceURI);
  // The one copy of a namespace URI in this document.
  std::string_view InternURI(std::string_view namespaceURI);
  // Grows whenever a name or URI is stored for the first time.
  std::size_t InternedCount() const noexcept {
    return fewNames_.size() + names_.size() + fewURIs_.size() + uris_.size();
  }
  // Objects a text node refers to, kept as long as the document.
  std::string* KeepText(std::string text);
  const std::shared_ptr<const XmlTextProducer>* KeepProducer(
      std::shared_ptr<const XmlTextProducer> producer);
  const std::shared_ptr<XmlTextDiversion>* KeepDiversion(
      std::shared_ptr<XmlTextDiversion> diversion);

  // ---- namespace lookups
  // A prefix lookup's result (XmlElement::LookupPrefix) as seen from `scope`, the nearest
  // element that declares namespaces: a built document's many elements under the same
  // declarations then resolve a namespace once.
  struct PrefixLookup {
    const XmlElement* scope = nullptr;
    std::uint64_t epoch = 0;
    bool allowDefault = false;
    bool found = false;
    std::uint8_t uriSize = 0;
    std::string_view prefix;
    char uri[64];
  };
  const PrefixLookup* FindPrefixLookup(const XmlElement* scope, std::string_view namespaceURI,
                                       bool allowDefault) const noexcept;
  void KeepPrefixLookup(const XmlElement* scope, std::string_view namespaceURI,
                        bool allowDefault, bool found, std::string_view prefix) noexcept;
  // Every remembered lookup is stale: a declaration was added or changed, or nodes left.
  void NamespacesChanged() noexcept { ++namespaceEpoch_; }
  // Whether any element has declared a default namespace (xmlns="..."), ever.
  bool DefaultNamespaceDeclared() const noexcept { return defaultDeclared_; }
  void NoteDefaultDeclaration() noexcept { defaultDeclared_ = true; }

private:
  friend class XmlTreeBuilder;
  // Places the document element (parsing).
  XmlElement& MakeRoot(const XmlName* name);

  XmlDocumentOptions options_;
  int prefixCounter_ = 0;
  XmlArena arena_;
  XmlElement* root_ = nullptr;
  // A document of a few names and URIs (most requests and answers) finds them by a scan;
  // past kFew they move to the maps, keyed "uri \1 local \1 prefix" (names) and "uri".
  static constexpr std::size_t kFew = 16;
  // Held in the document itself: a small request's two documents allocate nothing for them.
  template <class T>
  struct FewList {
    std::array<T, kFew> items;
    std::size_t count = 0;
    const T* begin() const noexcept { return items.data(); }
    const T* end() const noexcept { return items.data() + count; }
    std::size_t size() const noexcept { return count; }
    void push_back(T item) noexcept { items[count++] = item; }
    void clear() noexcept { count = 0; }
  };
  FewList<const XmlName*> fewNames_;
  FewList<std::string_view> fewURIs_;
  std::unordered_map<std::string_view, const XmlName*> names_;
  std::unordered_map<std::string_view, std::string_view> uris_;
  void KeepName(const XmlName* name);
  std::string key_;
  std::forward_list<std::string> texts_;
  std::forward_list<std::shared_ptr<const XmlTextProducer>> producers_;
  std::forward_list<std::shared_ptr<XmlTextDiversion>> diversions_;
  std::array<PrefixLookup, 4> prefixLookups_;
  unsigned nextPrefixLookup_ = 0;
  std::uint64_t namespaceEpoch_ = 1;
  bool defaultDeclared_ = false;
};

}  // namespace norvo
