// RunCgi on POSIX systems: fork, exec with exactly the given environment, and one poll
// loop that writes the input while it reads the output (see CgiRun.h).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "cgi/CgiRun.h"

namespace norvo::cgitest {

namespace detail {

inline long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

inline void Pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
}

// Async-signal-safe: called between fork and exec.
inline void SetLimit(int resource, rlim_t value, rlim_t headroom = 0) {
  if (value == RLIM_INFINITY) return;
  rlimit r{value, value + headroom};
  setrlimit(resource, &r);
}

// Async-signal-safe: called between fork and exec.
inline void ApplyLimits(const CgiLimits& limits) {
  if (!kUnderAsan) SetLimit(RLIMIT_AS, limits.addressSpace);
  SetLimit(RLIMIT_CPU, limits.cpuSeconds, 10);
  SetLimit(RLIMIT_STACK, limits.stack);
  SetLimit(RLIMIT_FSIZE, limits.fileSize);
  if (limits.noCoreFiles) SetLimit(RLIMIT_CORE, 0);
}

// Copies of programs in folders below /tmp that any user can enter, made once per test
// process and removed when it ends: the build tree may sit where an unprivileged user
// cannot go (a clone in root's home, mode 0700).
class ReachableCopies {
public:
  ~ReachableCopies() {
    std::error_code ignored;
    for (const auto& [source, copy] : copies_) std::filesystem::remove_all(copy.parent_path(), ignored);
  }
  // The copy of `exe`; an administration file beside it is copied again on every call,
  // since tests change it.
  std::string For(const std::string& exe) {
    namespace fs = std::filesystem;
    std::lock_guard lock(mutex_);
    auto found = copies_.find(exe);
    if (found == copies_.end()) {
      std::string pattern = "/tmp/norvo-exe-XXXXXX";
      if (!mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
      fs::permissions(pattern, fs::perms(0755));
      const fs::path copy = fs::path(pattern) / fs::path(exe).filename();
      fs::copy_file(exe, copy);
      fs::permissions(copy, fs::perms(0755));
      found = copies_.emplace(exe, copy).first;
    }
    const fs::path source(exe);
    const std::string admin = source.stem().string() + "_WSDLADMIN.INI";
    const fs::path copiedAdmin = found->second.parent_path() / admin;
    std::error_code ignored;
    if (fs::exists(source.parent_path() / admin)) {
      fs::copy_file(source.parent_path() / admin, copiedAdmin, fs::copy_options::overwrite_existing);
      fs::permissions(copiedAdmin, fs::perms(0644));
    } else {
      fs::remove(copiedAdmin, ignored);
    }
    return found->second.string();
  }

private:
  std::mutex mutex_;
  std::map<std::string, std::filesystem::path> copies_;
};

inline std::string ReachableCopy(const std::string& exe) {
  static ReachableCopies copies;
  return copies.For(exe);
}

}  // namespace detail

// Whether the tests' requests go through a FastCGI server (NORVO_TEST_VIA=fastcgi).
inline bool ViaFastCgi() {
  const char* via = getenv("NORVO_TEST_VIA");
  return via && std::string_view(via) == "fastcgi";
}

inline CgiResult RunCgiViaFastCgi(const CgiEnv& env, std::string_view input, const CgiOptions& options);

// Runs the program with `env` and `input` on standard input. Throws only when the
// process cannot be started at all.
inline CgiResult RunCgi(const CgiEnv& env, std::string_view input, const CgiOptions& options = {}) {
  if (ViaFastCgi()) return RunCgiViaFastCgi(env, input, options);
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  if (kUnderAsan && options.limits.addressSpace != RLIM_INFINITY)
    envText.push_back("ASAN_OPTIONS=hard_rss_limit_mb=" + std::to_string(options.limits.addressSpace >> 20));
  const bool fileInput = options.stdinFd >= 0;
  if (fileInput) input = {};
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = options.runAs ? detail::ReachableCopy(options.exe) : options.exe;
  char* argv[] = {exe.data(), nullptr};

  int in[2], out[2], err[2];
  detail::Pipe(in);
  detail::Pipe(out);
  detail::Pipe(err);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    dup2(fileInput ? options.stdinFd : in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    detail::ApplyLimits(options.limits);
    if (options.runAs && (setgroups(0, nullptr) != 0 || setgid(*options.runAs) != 0 || setuid(*options.runAs) != 0))
      _exit(125);
    execve(exe.c_str(), argv, envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int inFd = in[1];
  fcntl(inFd, F_SETFL, O_NONBLOCK);

  CgiResult result;
  size_t written = 0;
  if (input.empty() && !options.keepStdinOpen) {
    close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  const long long deadline = detail::NowMs() + options.timeoutMs;
  std::vector<char> buffer(1 << 16);
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    const bool wantWrite = inFd >= 0 && written < input.size();
    if (wantWrite) fds[n++] = {inFd, POLLOUT, 0};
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
        const bool gone = w < 0 && errno != EAGAIN && errno != EINTR;  // EPIPE: child stopped reading
        if (gone || (written == input.size() && !options.keepStdinOpen)) {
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
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.stdinWritten = written;
  return result;
}

}  // namespace norvo::cgitest

// RunCgiViaFastCgi.
#include "cgi/FastCgiProcess.h"
