// FastCGI stream adapters over libfcgi's FCGX_Stream.
#include "host/posix/FastCgiStreams.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/Exception.h"

namespace norvo {

namespace {
// libfcgi counts in int.
constexpr size_t kMaxPiece = static_cast<size_t>(INT_MAX) & ~size_t{0xFFFF};

[[noreturn]] void ThrowWriteError(FCGX_Stream* stream) {
  const int error = FCGX_GetError(stream);
  std::string text = "Error writing to the web server";
  // Positive codes are errno values that strerror can name; libfcgi's own codes are negative and
  // add no text.
  if (error > 0) text += std::string(": ") + std::strerror(error);
  throw EWriteError(text);
}
}  // namespace

// A request above kMaxPiece is cut to it, so a caller wanting more must read again until 0 comes
// back.
size_t TFcgxInput::Read(char* buffer, size_t count) {
  const int n = FCGX_GetStr(buffer, static_cast<int>(std::min(count, kMaxPiece)), stream_);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void TFcgxOutput::Write(const char* data, size_t count) {
  while (count > 0) {
    const size_t piece = std::min(count, kMaxPiece);
    // Set before the write, so output that fails partway still counts as started.
    started_ = true;
    if (FCGX_PutStr(data, static_cast<int>(piece), stream_) != static_cast<int>(piece))
      ThrowWriteError(stream_);
    data += piece;
    count -= piece;
  }
}

}  // namespace norvo
