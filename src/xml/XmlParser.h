// Builds an element tree from document bytes with expat in namespace mode. The encoding
// comes from the byte-order mark or the declaration; text nodes of white space only are
// dropped; documents with a DOCTYPE are refused, so no entity is ever declared or fetched.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "xml/XmlDocument.h"
#include "xml/XmlParseObserver.h"

namespace norvo {

// A document that is not well-formed. The message is the reason, CR LF, "Line: " and the
// line number, CR LF, and the first 40 characters of that line.
class EDOMParseError : public Exception {
public:
  EDOMParseError(std::string reason, long line, std::string lineText);
  const char* ClassName() const noexcept override { return "EDOMParseError"; }
  const std::string& Reason() const noexcept { return reason_; }
  long Line() const noexcept { return line_; }
  const std::string& LineText() const noexcept { return lineText_; }

private:
  std::string reason_;
  long line_;
  std::string lineText_;
};

// Reason given for a document that carries a document type declaration.
constexpr std::string_view kDoctypeRefused = "A document type declaration is not allowed";

// Parses the bytes, which the caller keeps.
std::unique_ptr<XmlDocument> ParseXml(std::string_view bytes,
                                      XmlDocumentOptions options = XmlDocumentOptions::Soap());

// Parses bytes that the parser takes over, so that a large request is not held twice (once
// as bytes, once as the text in the tree): the first large text node is built over the
// part of the input already parsed and then keeps the input's buffer as its data; the
// memory of other parsed input is given back to the system while parsing goes on.
// `bytes` is empty afterwards.
std::unique_ptr<XmlDocument> ParseXmlReleasing(
    std::string&& bytes, XmlDocumentOptions options = XmlDocumentOptions::Soap());

// Parses bytes as they are read from `input`, so that the request is never held whole;
// `sizeHint` is the announced size (it only sizes buffers). An observer, if given, sees
// elements as they start and end and may take an element's text (XmlParseObserver.h).
// UTF-16 documents are read whole first.
std::unique_ptr<XmlDocument> ParseXmlStream(
    XmlInput& input, std::uint64_t sizeHint, XmlParseObserver* observer,
    XmlDocumentOptions options = XmlDocumentOptions::Soap());

}  // namespace norvo
