// RunCgi on Windows: CreateProcessW with exactly the given environment (plus SystemRoot,
// which IIS passes too and without which some system DLLs fail to load), the input written
// and both outputs read by threads of their own, so bodies of any size cannot deadlock on
// full pipes (see CgiRun.h). Resource ceilings and switching users are POSIX-only; the
// tests that need them are skipped on Windows. There is no FastCGI on Windows.
#pragma once

#include <io.h>
#include <windows.h>

#include <thread>

#include "cgi/CgiRun.h"

namespace norvo::cgitest {

namespace detail {

inline std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Owns one kernel handle.
class Handle {
public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HANDLE Get() const { return h_; }
  void Close() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

private:
  HANDLE h_ = nullptr;
};

// A pipe whose child end is inheritable and whose parent end is not.
struct ChildPipe {
  Handle parent, child;
};
inline ChildPipe MakePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 1 << 16))
    throw std::runtime_error("CreatePipe failed: " + std::to_string(GetLastError()));
  ChildPipe p;
  p.parent = Handle(childReads ? write : read);
  p.child = Handle(childReads ? read : write);
  SetHandleInformation(p.parent.Get(), HANDLE_FLAG_INHERIT, 0);
  return p;
}

inline void ReadAll(HANDLE from, std::string& sink) {
  std::vector<char> buffer(1 << 16);
  DWORD got = 0;
  while (ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
    sink.append(buffer.data(), got);
}

}  // namespace detail

// No FastCGI server on Windows: every request is a CGI process.
inline bool ViaFastCgi() { return false; }

// Runs the program with `env` and `input` on standard input. Throws only when the
// process cannot be started at all.
inline CgiResult RunCgi(const CgiEnv& env, std::string_view input, const CgiOptions& options = {}) {
  std::wstring block;
  bool hasSystemRoot = false;
  for (const auto& [name, value] : env) {
    block += detail::Wide(name + "=" + value);
    block += L'\0';
    if (_stricmp(name.c_str(), "SystemRoot") == 0) hasSystemRoot = true;
  }
  if (!hasSystemRoot) {
    wchar_t root[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
    if (n > 0 && n < MAX_PATH) block += L"SystemRoot=" + std::wstring(root, n) + L'\0';
  }
  block += L'\0';

  const bool fileInput = options.stdinFd >= 0;
  if (fileInput) input = {};
  detail::ChildPipe in = detail::MakePipe(true), out = detail::MakePipe(false), err = detail::MakePipe(false);
  detail::Handle fileStdin;
  if (fileInput) {
    HANDLE dup = nullptr;
    DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(options.stdinFd)),
                    GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS);
    fileStdin = detail::Handle(dup);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = fileInput ? fileStdin.Get() : in.child.Get();
  startup.hStdOutput = out.child.Get();
  startup.hStdError = err.child.Get();
  std::wstring exe = detail::Wide(options.exe);
  std::wstring commandLine = L"\"" + exe + L"\"";
  const std::wstring directory = detail::Wide(options.workingDirectory);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info))
    throw std::runtime_error("CreateProcessW " + options.exe + " failed: " + std::to_string(GetLastError()));
  detail::Handle process(info.hProcess), thread(info.hThread);
  in.child.Close();
  out.child.Close();
  err.child.Close();
  fileStdin.Close();

  CgiResult result;
  size_t written = 0;
  std::thread writer([&] {
    while (written < input.size()) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size() - written, 1 << 16));
      if (!WriteFile(in.parent.Get(), input.data() + written, chunk, &put, nullptr)) break;  // child stopped reading
      written += put;
    }
    if (options.keepStdinOpen) WaitForSingleObject(process.Get(), INFINITE);
    in.parent.Close();
  });
  std::thread outReader([&] { detail::ReadAll(out.parent.Get(), result.out); });
  std::thread errReader([&] { detail::ReadAll(err.parent.Get(), result.err); });
  if (WaitForSingleObject(process.Get(), static_cast<DWORD>(options.timeoutMs)) == WAIT_TIMEOUT) {
    TerminateProcess(process.Get(), 1);
    WaitForSingleObject(process.Get(), INFINITE);
    result.timedOut = true;
  }
  // A child that ended without reading its input leaves the writer blocked on a full pipe
  // only until the read end goes away with it.
  writer.join();
  outReader.join();
  errReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  result.exitCode = static_cast<int>(code);
  result.stdinWritten = written;
  return result;
}

}  // namespace norvo::cgitest
