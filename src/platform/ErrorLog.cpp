// The error log: standard error unless a request has put its own target in place.
#include "platform/ErrorLog.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace norvo {

namespace {

void WriteToStandardError(void*, std::string_view line) noexcept {
  char newline = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
  // One write, so that lines of concurrent processes do not interleave.
  while (::writev(STDERR_FILENO, parts, 2) < 0 && errno == EINTR) {
  }
}

TErrorLogTarget::TWrite currentWrite = &WriteToStandardError;
void* currentContext = nullptr;

}  // namespace

void WriteErrorLine(std::string_view line) noexcept { currentWrite(currentContext, line); }

TErrorLogTarget::TErrorLogTarget(TWrite write, void* context) noexcept
    : previousWrite_(currentWrite), previousContext_(currentContext) {
  currentWrite = write;
  currentContext = context;
}

TErrorLogTarget::~TErrorLogTarget() {
  currentWrite = previousWrite_;
  currentContext = previousContext_;
}

}  // namespace norvo
