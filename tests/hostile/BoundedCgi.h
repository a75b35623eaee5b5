// Runs the CGI executable under resource ceilings, for requests built to hurt it.
//
// The child gets exactly the given environment, the given bytes on standard input, and
// these ceilings, set between fork and exec:
//   - address space (RLIMIT_AS): a request that makes the program allocate without bound
//     ends in a failed allocation instead of eating the machine. AddressSanitizer reserves
//     terabytes of address space for its shadow memory, so under it the ceiling is its own
//     hard_rss_limit_mb instead;
//   - CPU time (RLIMIT_CPU): a request that costs quadratic time ends with SIGXCPU;
//   - stack (RLIMIT_STACK, the usual 8 MiB): recursion over a deep tree fails here as it
//     would under a web server, whatever the test runner's own limit;
//   - no core files.
// A wall-clock guard kills the child only when it hangs (waiting for input it will never
// get, for example); it is far above any honest run time and asserts nothing about speed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cgi/CgiRun.h"

#if defined(__SANITIZE_ADDRESS__)
#define NORVO_HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVO_HOSTILE_ASAN 1
#endif
#endif

namespace norvo::hostile {

using cgitest::CgiEnv;
using cgitest::CgiResult;

struct Ceilings {
  rlim_t addressSpace = rlim_t{1} << 30;  // 1 GiB
  rlim_t cpuSeconds = 120;
  rlim_t stack = rlim_t{8} << 20;
  int wallMs = 300000;  // hang guard only
};

#ifdef NORVO_HOSTILE_ASAN
inline constexpr bool kUnderAsan = true;
#else
inline constexpr bool kUnderAsan = false;
#endif

namespace detail {

inline long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The soft limit at `value`; the hard one a little higher where the soft one only sends a
// signal, so that a CPU blow-up ends with SIGXCPU rather than an anonymous SIGKILL.
inline void SetLimit(int resource, rlim_t value, rlim_t headroom = 0) {
  rlimit r{value, value + headroom};
  setrlimit(resource, &r);
}

}  // namespace detail

// Runs the program; throws only when it cannot be started.
inline CgiResult RunBounded(CgiEnv env, std::string_view input, const std::string& workingDirectory,
                            const Ceilings& ceilings = {}) {
  signal(SIGPIPE, SIG_IGN);
  if (kUnderAsan)
    env.emplace_back("ASAN_OPTIONS",
                     "hard_rss_limit_mb=" + std::to_string(ceilings.addressSpace >> 20));
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = NORVO_EXE;
  char* argv[] = {exe.data(), nullptr};

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    signal(SIGPIPE, SIG_DFL);
    if (!kUnderAsan) detail::SetLimit(RLIMIT_AS, ceilings.addressSpace);
    detail::SetLimit(RLIMIT_CPU, ceilings.cpuSeconds, 10);
    detail::SetLimit(RLIMIT_STACK, ceilings.stack);
    detail::SetLimit(RLIMIT_CORE, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(exe.c_str(), argv, envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);

  CgiResult result;
  int inFd = in[1], outFd = out[0], errFd = err[0];
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  const long long deadline = detail::NowMs() + ceilings.wallMs;
  std::vector<char> buffer(1 << 16);
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    const long long left = deadline - detail::NowMs();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    const int ready = poll(fds, n, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n && ready > 0; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // EPIPE: the child stopped reading, which it may (a short content length).
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
      } else {
        int& fd = fds[i].fd == outFd ? outFd : errFd;
        std::string& sink = fds[i].fd == outFd ? result.out : result.err;
        const ssize_t r = read(fd, buffer.data(), buffer.size());
        if (r > 0) {
          sink.append(buffer.data(), static_cast<size_t>(r));
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
          close(fd);
          fd = -1;
        }
      }
    }
  }
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.stdinWritten = written;
  return result;
}

}  // namespace norvo::hostile
