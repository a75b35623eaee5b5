// System error texts for file failures.
#include "platform/ErrorText.h"

namespace norvo {

// Shapes failure texts for messages; text made only of trimmed characters comes out empty.
std::string_view TrimErrorText(std::string_view text) noexcept {
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.back());
    if (c > ' ' && c != 0x7F && c != '.') break;
    text.remove_suffix(1);
  }
  return text;
}

std::string FileError::Text() const {
  // Flags are tested before the code, which is 0 in the flagged errors built by the factories.
  if (rootUnavailable) return std::string(kFileRootUnavailableText);
  return inUse ? std::string(kFileInUseText) : SystemErrorText(code);
}

}  // namespace norvo
