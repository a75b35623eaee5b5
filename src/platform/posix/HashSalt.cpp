// Per-process pool of kernel randomness handed out one salt at a time.
#include "platform/HashSalt.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace norvo {

namespace {
constexpr std::size_t kPoolSalts = 32;
unsigned long pool[kPoolSalts];
std::size_t left = 0;
}  // namespace

unsigned long HashSalt() noexcept {
  if (left == 0) {
    ssize_t n;
    do {
      n = ::getrandom(pool, sizeof pool, GRND_NONBLOCK);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof pool)) return 0;
    left = kPoolSalts;
  }
  --left;
  const unsigned long salt = pool[left];
  pool[left] = 0;  // handed out once only
  return salt;
}

}  // namespace norvo
