// The executable's path from /proc/self/exe.
#include "platform/ExecutablePath.h"

#include <unistd.h>

#include <vector>

namespace norvo {

std::string ReadExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
    buffer.resize(buffer.size() * 2);  // the name may have been cut: try a bigger buffer
  }
}

}  // namespace norvo
