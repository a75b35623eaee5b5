// Standard streams and environment of a Windows console process: the C runtime's
// descriptors switched to binary, the environment converted from UTF-16.
#include "platform/CgiProcess.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/ProcessLifetime.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {

// Pieces larger than this are handed to the runtime in steps: _read and _write take an
// unsigned int count.
constexpr std::size_t kMaxStep = 1u << 30;

unsigned Step(std::size_t count) noexcept {
  return static_cast<unsigned>(count < kMaxStep ? count : kMaxStep);
}

struct Environment {
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

}  // namespace

void PrepareCgiProcess() noexcept {
  // No dialog box may wait for a user who is not there.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  (void)::_setmode(kStandardInput, _O_BINARY);
  (void)::_setmode(kStandardOutput, _O_BINARY);
}

char** ProcessEnvironment() {
  static ProcessLifetime<Environment> environment;
  if (environment->pointers.empty()) {
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
      for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
        // Entries such as "=C:=C:\dir" keep the drives' working folders: not variables.
        if (*p == L'=') continue;
        environment->strings.push_back(Utf8Text(p));
      }
      ::FreeEnvironmentStringsW(block);
    }
    for (std::string& s : environment->strings) environment->pointers.push_back(s.data());
    environment->pointers.push_back(nullptr);
  }
  return environment->pointers.data();
}

long ReadDescriptor(int fd, void* buffer, std::size_t count) noexcept {
  return ::_read(fd, buffer, Step(count));
}

long WriteDescriptor(int fd, const void* data, std::size_t count) noexcept {
  return ::_write(fd, data, Step(count));
}

long WriteDescriptorPair(int fd, std::string_view first, std::string_view second) noexcept {
  const long n = WriteDescriptor(fd, first.data(), first.size());
  if (n < 0 || static_cast<std::size_t>(n) < first.size() || second.empty()) return n;
  const long m = WriteDescriptor(fd, second.data(), second.size());
  return m < 0 ? n : n + m;
}

void WriteStandardErrorLine(std::string_view line) noexcept {
  std::string text;
  try {
    text.reserve(line.size() + 1);
    text.append(line);
    text += '\n';
  } catch (...) {
    return;
  }
  DWORD written = 0;
  (void)::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                    &written, nullptr);
}

}  // namespace norvo
