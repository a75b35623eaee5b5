// The Base64 text of a byte array as element content of a response (the result of a
// Download), generated while the body is sent: never held whole, its exact length known
// before the first byte goes out.
#pragma once

#include <cstdint>
#include <vector>

#include "soap/PullTextProducer.h"

namespace norvo {

// Same text as Base64TextProducer: CR LF after every 76 characters, the CR written as
// "&#13;". Text at any position is encoded from the lines that cover it.
class TStreamedBase64Text final : public XmlPullTextProducer {
public:
  // Takes the bytes over; they live as long as the producer.
  explicit TStreamedBase64Text(std::vector<std::uint8_t> bytes);

  std::uint64_t Size() const override { return size_; }
  void Produce(const XmlSink& sink) const override;
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t size_;
};

}  // namespace norvo
