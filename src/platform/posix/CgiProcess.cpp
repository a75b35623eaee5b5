// Standard streams and environment of a POSIX process.
#include "platform/CgiProcess.h"

#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/RemovalOnSignal.h"

extern char** environ;

namespace norvo {

void PrepareCgiProcess() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // A web server ends a CGI process whose client went away with SIGTERM: a temporary file
  // that has a name is removed first.
  EnableRemovalOnSignal();
}

char** ProcessEnvironment() { return environ; }

long ReadDescriptor(int fd, void* buffer, std::size_t count) noexcept {
  return static_cast<long>(::read(fd, buffer, count));
}

long WriteDescriptor(int fd, const void* data, std::size_t count) noexcept {
  return static_cast<long>(::write(fd, data, count));
}

long WriteDescriptorPair(int fd, std::string_view first, std::string_view second) noexcept {
  iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                     {const_cast<char*>(second.data()), second.size()}};
  return static_cast<long>(::writev(fd, pieces, 2));
}

void WriteStandardErrorLine(std::string_view line) noexcept {
  char newline = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
  while (::writev(STDERR_FILENO, parts, 2) < 0 && errno == EINTR) {
  }
}

}  // namespace norvo
