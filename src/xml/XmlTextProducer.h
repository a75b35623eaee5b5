// Element text that is generated while a document is written instead of being stored:
// a file's Base64 text in a Download response is never held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace norvo {

// Largest piece a producer hands to its sink at once.
constexpr std::size_t kXmlPieceSize = 8192;

// Receives consecutive pieces of output.
using XmlSink = std::function<void(std::string_view piece)>;

class XmlTextProducer {
public:
  virtual ~XmlTextProducer() = default;
  // Exact number of bytes that Produce() will emit.
  virtual std::uint64_t Size() const = 0;
  // Emits the text as it stands in the document, already escaped as element content,
  // in order, as pieces of at most kXmlPieceSize bytes. May be called more than once.
  virtual void Produce(const XmlSink& sink) const = 0;
};

}  // namespace norvo
