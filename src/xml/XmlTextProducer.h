// Element text that is generated while a document is written instead of being stored:
// a file's Base64 text in a Download response is never held whole in memory. Pushed to a
// sink while a document is serialised, or pulled from a position while a body is sent.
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

// Generated text that can also be read piece by piece from any position: the pull side a
// response stream needs when the host asks for the body in pieces.
class XmlPullTextProducer : public XmlTextProducer {
public:
  // Copies up to `count` bytes of the text from byte `offset` on into `out`; returns how
  // many, fewer only at the end of the text (0 when offset is at or past it).
  virtual std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const = 0;
};

}  // namespace norvo
