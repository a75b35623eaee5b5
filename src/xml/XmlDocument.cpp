// Document settings and the per-document counter behind generated prefixes.
#include "xml/XmlDocument.h"

namespace norvo {

XmlDocumentOptions XmlDocumentOptions::Soap() { return XmlDocumentOptions{}; }

XmlDocumentOptions XmlDocumentOptions::Wsdl() {
  XmlDocumentOptions o;
  o.generatedPrefixBase = "ns";
  o.layout = XmlLayout::Indented;
  o.declarationEncoding = "utf-8";
  return o;
}

XmlDocument::XmlDocument(XmlDocumentOptions options) : options_(std::move(options)) {}

XmlElement& XmlDocument::CreateDocumentElement(std::string_view qualifiedName,
                                               std::string_view namespaceURI) {
  std::string_view prefix, local;
  SplitQualifiedName(qualifiedName, prefix, local);
  root_ = std::make_unique<XmlElement>(*this, nullptr, std::string(prefix), std::string(local),
                                       std::string(namespaceURI));
  if (!namespaceURI.empty()) root_->DeclareNamespace(prefix, namespaceURI);
  return *root_;
}

std::string XmlDocument::NextGeneratedPrefixCandidate() {
  return options_.generatedPrefixBase + std::to_string(++prefixCounter_);
}

}  // namespace norvo
