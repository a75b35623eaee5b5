// In-memory stream over owned text.
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>

namespace norvo {

size_t TStringStream::Read(char* buffer, size_t count) {
  const size_t n = std::min(count, data_.size() - position_);
  if (n) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace norvo
