// TStream: a sequential byte source whose total size is known before reading starts.
// The response sends a stream body in pieces, so a stream may produce its bytes while it
// is read (for example a large encoded file) and is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvo {

class TStream {
public:
  virtual ~TStream() = default;
  // Total number of bytes the stream yields from its start.
  virtual uint64_t Size() const = 0;
  // Copies up to `count` next bytes into `buffer`; returns how many, 0 at the end.
  virtual size_t Read(char* buffer, size_t count) = 0;
};

// A stream over text it owns.
class TStringStream : public TStream {
public:
  explicit TStringStream(std::string data = {}) : data_(std::move(data)) {}
  uint64_t Size() const override { return data_.size(); }
  size_t Read(char* buffer, size_t count) override;
  const std::string& Data() const noexcept { return data_; }
  size_t Position() const noexcept { return position_; }

private:
  std::string data_;
  size_t position_ = 0;
};

}  // namespace norvo
