// Runs the built CGI executable the way a web server does, for CGI-level tests.
//
//   CgiResult r = RunCgi(CgiRequestEnv("POST", "/soap", {{"HTTP_SOAPACTION", "x"}}), body);
//   CgiAnswer a = ParseCgiOutput(r.out);   // status, headers, body
//
// The child gets exactly the given environment (nothing inherited), the given bytes on
// standard input, and its standard output and error are captured raw. Input is written
// while output is read, so bodies of any size cannot deadlock on full pipes. SIGPIPE is
// ignored in the test process so that a child which does not read its input is harmless;
// the child itself starts with the default actions, as under a web server.
//
// Options add what the hostile-input and fault tests need: resource ceilings, a body
// passed as a file, and an unprivileged user.
//
// With NORVO_TEST_VIA=fastcgi in the test's environment every request goes through the
// same program started as a FastCGI server instead (FastCgiProcess.h), so the same cases
// check that both ways give the same answers.
//
// RunCgi itself is one file per system: CgiRunPosix.h (fork, pipes, poll) and
// CgiRunWindows.h (CreateProcessW, pipes, one thread per stream; no FastCGI there).
#pragma once

#ifdef _WIN32
#include <cstdint>
// Windows has no resource ceilings of this kind: the fields exist so that shared tests
// compile, and RunCgi there leaves them alone (the tests that need them are skipped).
using rlim_t = std::uint64_t;
using uid_t = unsigned;
#ifndef RLIM_INFINITY
#define RLIM_INFINITY (~rlim_t{0})
#endif
#else
#include <sys/resource.h>
#include <sys/types.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvo::cgitest {

using CgiEnv = std::vector<std::pair<std::string, std::string>>;

// The variable that names the program's temporary folder: GetTempPathW reads TMP first.
#ifdef _WIN32
inline constexpr char kTemporaryFolderVariable[] = "TMP";
#else
inline constexpr char kTemporaryFolderVariable[] = "TMPDIR";
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAsan = true;
#else
inline constexpr bool kUnderAsan = false;
#endif
#else
inline constexpr bool kUnderAsan = false;
#endif

// Resource ceilings set in the child between fork and exec; RLIM_INFINITY leaves the
// test process's own.
struct CgiLimits {
  // RLIMIT_AS: a request that makes the program allocate without bound ends in a failed
  // allocation instead of eating the machine. AddressSanitizer reserves terabytes of
  // address space for its shadow memory, so under it the ceiling becomes its own
  // hard_rss_limit_mb instead.
  rlim_t addressSpace = RLIM_INFINITY;
  // RLIMIT_CPU, soft; the hard limit is ten seconds higher, so that a blow-up ends with
  // SIGXCPU rather than an anonymous SIGKILL.
  rlim_t cpuSeconds = RLIM_INFINITY;
  rlim_t stack = RLIM_INFINITY;     // RLIMIT_STACK
  rlim_t fileSize = RLIM_INFINITY;  // RLIMIT_FSIZE: writes past it fail with EFBIG
  bool noCoreFiles = false;
};

struct CgiOptions {
  std::string exe = NORVO_EXE;      // program to run
  std::string workingDirectory;     // empty: the test's own
  bool keepStdinOpen = false;       // hold standard input open until the child ends, so a
                                    // child that reads past its content length would hang
  int timeoutMs = 60000;            // the child is killed after this long (timedOut set);
                                    // a hang guard, never a speed check
  CgiLimits limits;
  int stdinFd = -1;                 // when >= 0, the child's standard input (a file, as a
                                    // web server that collected the body passes it), and
                                    // the input argument is not used
  std::optional<uid_t> runAs;       // switch to this user and group before exec (as root);
                                    // runs a copy of `exe` that this user can reach
};

struct CgiResult {
  std::string out;          // raw standard output
  std::string err;          // raw standard error
  int exitCode = -1;        // exit status when the child exited normally, else -1
  int termSignal = 0;       // signal that ended the child, else 0
  bool timedOut = false;
  size_t stdinWritten = 0;  // bytes the child's input pipe accepted
};

// A CGI environment for one request: REQUEST_METHOD, PATH_INFO, SERVER_PROTOCOL
// "HTTP/1.1", SCRIPT_NAME "/cgi-bin/NorvoTransferWS", HTTP_HOST "localhost",
// SERVER_PORT "80", then `extra` (which overrides an entry of the same name; an empty
// value removes it).
inline CgiEnv CgiRequestEnv(std::string method, std::string pathInfo, const CgiEnv& extra = {}) {
  CgiEnv env = {{"REQUEST_METHOD", std::move(method)},
                {"PATH_INFO", std::move(pathInfo)},
                {"SERVER_PROTOCOL", "HTTP/1.1"},
                {"SCRIPT_NAME", "/cgi-bin/NorvoTransferWS"},
                {"HTTP_HOST", "localhost"},
                {"SERVER_PORT", "80"}};
  for (const auto& [name, value] : extra) {
    bool replaced = false;
    for (auto it = env.begin(); it != env.end(); ++it)
      if (it->first == name) {
        if (value.empty())
          env.erase(it);
        else
          it->second = value;
        replaced = true;
        break;
      }
    if (!replaced && !value.empty()) env.emplace_back(name, value);
  }
  return env;
}

// A CGI answer split at the first empty line.
struct CgiAnswer {
  bool framed = false;                                       // an empty line was found
  std::string status;                                        // text after "Status: "
  std::vector<std::pair<std::string, std::string>> headers;  // in order, "Status" excluded
  std::string body;

  // The value of the first header with that name (exact case), or empty.
  std::string Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return {};
  }
  bool HasHeader(std::string_view name) const {
    for (const auto& h : headers)
      if (h.first == name) return true;
    return false;
  }
};

inline CgiAnswer ParseCgiOutput(const std::string& out) {
  CgiAnswer a;
  const size_t end = out.find("\r\n\r\n");
  if (end == std::string::npos) {
    a.body = out;
    return a;
  }
  a.framed = true;
  a.body = out.substr(end + 4);
  size_t pos = 0;
  const std::string head = out.substr(0, end + 2);
  while (pos < head.size()) {
    const size_t eol = head.find("\r\n", pos);
    const std::string line = head.substr(pos, eol - pos);
    pos = eol + 2;
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (name == "Status")
      a.status = value;
    else
      a.headers.emplace_back(std::move(name), std::move(value));
  }
  return a;
}

}  // namespace norvo::cgitest

#ifdef _WIN32
#include "cgi/CgiRunWindows.h"
#else
#include "cgi/CgiRunPosix.h"
#endif
