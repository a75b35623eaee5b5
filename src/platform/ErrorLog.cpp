// The error log: standard error unless a request has put its own target in place.
#include "platform/ErrorLog.h"

#include <algorithm>

#include "platform/CgiProcess.h"

namespace norvo {

namespace {

// Cleans each log line and passes it to the current target, a function and context pair that
// TErrorLogTarget swaps in and restores.
void WriteToStandardError(void*, std::string_view line) noexcept { WriteStandardErrorLine(line); }

TErrorLogTarget::TWrite currentWrite = &WriteToStandardError;
void* currentContext = nullptr;

}  // namespace

void WriteErrorLine(std::string_view text) noexcept {
  char line[1024];
  const size_t n = std::min(text.size(), sizeof line);
  // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    line[i] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  currentWrite(currentContext, std::string_view(line, n));
}

TErrorLogTarget::TErrorLogTarget(TWrite write, void* context) noexcept
    : previousWrite_(currentWrite), previousContext_(currentContext) {
  currentWrite = write;
  currentContext = context;
}

// Targets must end in reverse order of creation, or a finished one's context would be put back.
TErrorLogTarget::~TErrorLogTarget() {
  currentWrite = previousWrite_;
  currentContext = previousContext_;
}

}  // namespace norvo
