// Where the service's rare log lines go (a transfer that failed after its answer had
// started, a request the process could not recover from). A CGI process writes them to
// standard error, which the web server keeps in its error log; a FastCGI server sends
// them in the request's own error stream, which the web server logs the same way.
#pragma once

#include <string_view>

namespace norvo {

// Writes one line (a line feed is added) to the current error log: control characters
// become "?" and a text too long for one line is cut, so a name sent by a client cannot
// forge log lines. Never throws.
void WriteErrorLine(std::string_view line) noexcept;

// Sends error lines to `write(context, line)` while it lives; the previous target comes
// back when it ends.
class TErrorLogTarget {
public:
  using TWrite = void (*)(void* context, std::string_view line) noexcept;
  TErrorLogTarget(TWrite write, void* context) noexcept;
  ~TErrorLogTarget();
  TErrorLogTarget(const TErrorLogTarget&) = delete;
  TErrorLogTarget& operator=(const TErrorLogTarget&) = delete;

private:
  TWrite previousWrite_;
  void* previousContext_;
};

}  // namespace norvo
