// The executable's path from GetModuleFileNameW.
#include "platform/ExecutablePath.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace norvo {

std::string ReadExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf8Text(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);  // the name was cut: try a bigger buffer
  }
}

}  // namespace norvo
