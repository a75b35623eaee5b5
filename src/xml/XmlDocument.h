// One XML document: its settings (declaration, layout, generated-prefix base), the
// per-document prefix counter and the document element.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// Nodes point at their document, so a document stays where it was created.
class XmlDocument {
public:
  explicit XmlDocument(XmlDocumentOptions options = XmlDocumentOptions::Soap());
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  const XmlDocumentOptions& Options() const noexcept { return options_; }

  // nullptr until created or parsed.
  XmlElement* DocumentElement() const noexcept { return root_.get(); }
  // Creates (or replaces) the document element with the prefix of its qualified name and
  // declares that prefix on it when the namespace is not empty.
  XmlElement& CreateDocumentElement(std::string_view qualifiedName,
                                    std::string_view namespaceURI = {});

  // Next candidate of the generated-prefix sequence: base + 1, base + 2, ...
  std::string NextGeneratedPrefixCandidate();

private:
  friend class XmlTreeBuilder;
  XmlDocumentOptions options_;
  int prefixCounter_ = 0;
  std::unique_ptr<XmlElement> root_;
};

}  // namespace norvo
