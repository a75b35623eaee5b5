// rand_s draws from the system's generator, not from the C runtime's seeded sequence.
#define _CRT_RAND_S
#include "platform/windows/SystemRandom.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace norvo {

bool SystemRandom(unsigned& value) noexcept { return ::rand_s(&value) == 0; }

std::wstring RandomNameSuffix() {
  static const wchar_t kDigits[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  static std::atomic<unsigned> counter{0};
  std::wstring suffix;
  for (int i = 0; i < 12; ++i) {
    unsigned r = 0;
    if (!SystemRandom(r)) {
      // Still unique enough: the file is created only if new, and another name is tried.
      r = static_cast<unsigned>(::GetTickCount()) * 2654435761u ^ ::GetCurrentProcessId() ^
          (++counter * 40503u) ^ static_cast<unsigned>(i * 7919);
    }
    suffix += kDigits[r & 63];
  }
  return suffix;
}

}  // namespace norvo
