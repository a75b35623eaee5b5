// Hash salts from the system's random generator.
#include "platform/HashSalt.h"

#include "platform/windows/SystemRandom.h"

namespace norvo {

unsigned long HashSalt() noexcept {
  unsigned high = 0, low = 0;
  if (!SystemRandom(high) || !SystemRandom(low)) return 0;
  // unsigned long is 32 bits on Windows; both words still mix into it.
  return static_cast<unsigned long>(high ^ (low * 2654435761u));
}

}  // namespace norvo
