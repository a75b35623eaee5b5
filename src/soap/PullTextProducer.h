// Generated element text that can also be read piece by piece from any position: the
// pull side the response stream needs, since the host asks for the body in pieces while
// XmlTextProducer only pushes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/XmlTextProducer.h"

namespace norvo {

class XmlPullTextProducer : public XmlTextProducer {
public:
  // Copies up to `count` bytes of the text from byte `offset` on into `out`; returns how
  // many, fewer only at the end of the text (0 when offset is at or past it).
  virtual std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const = 0;
};

}  // namespace norvo
