// Serialisation of an element tree to UTF-8 text (no byte-order mark), either as one string
// or as a sequence of segments: literal pieces and producer pieces whose exact length is
// known up front, so a response's length is known before its large text is generated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/XmlTextProducer.h"

namespace norvo {

struct XmlSegment {
  std::string text;                                  // used when producer is null
  std::shared_ptr<const XmlTextProducer> producer;   // generated text

  std::uint64_t Size() const { return producer ? producer->Size() : text.size(); }
};

// The whole document: declaration, then the document element, in the document's layout.
std::string SerializeXml(const XmlDocument& document);

// The same bytes as SerializeXml, cut at every producer: the concatenation of the
// segments' bytes equals SerializeXml's result.
std::vector<XmlSegment> SerializeXmlSegments(const XmlDocument& document);
std::uint64_t XmlSegmentsSize(const std::vector<XmlSegment>& segments);
// Hands the bytes to the sink in order: each literal segment as one piece, producer
// output in pieces of at most kXmlPieceSize bytes.
void WriteXmlSegments(const std::vector<XmlSegment>& segments, const XmlSink& sink);

// Markup of one node as it stands in its document, compact, without declarations added.
std::string SerializeXmlNode(const XmlNode& node);
// Concatenated markup of an element's child nodes, in document order.
std::string SerializeXmlChildren(const XmlElement& element);

}  // namespace norvo
