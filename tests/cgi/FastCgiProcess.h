// Runs the built executable as a FastCGI server the way a web server does: a listening
// Unix socket on its standard input, its standard output and error captured. Requests go
// over fresh connections, one at a time, and may break off half-way like a client that
// goes away.
//
//   FastCgiProcess server;                       // started, idle
//   CgiResult r = server.Request(CgiRequestEnv("GET", "/"), "");
//   long kib = server.RssKiB();
//   int status = server.Stop();                  // SIGTERM, then the exit status
//
// With NORVO_TEST_VIA=fastcgi in the environment, RunCgi sends every request of the
// CGI-level tests through a process of its own this way.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "cgi/CgiRun.h"
#include "cgi/FastCgiProtocol.h"

namespace norvo::cgitest {

// Where a request breaks off, as a client or web server that goes away would.
struct FastCgiBreak {
  size_t afterInputBytes = SIZE_MAX;   // close once this much of the body has been sent
  size_t afterOutputBytes = SIZE_MAX;  // close once this much of the answer has arrived
  std::function<void()> onAnswerStarted = nullptr;  // called once, when the first answer bytes arrive
};

class FastCgiProcess {
public:
  // `processEnv` is the server process's own environment (a web server's bin-environment);
  // nothing is inherited from the test.
  explicit FastCgiProcess(const CgiOptions& options = {}, const CgiEnv& processEnv = {})
      : options_(options) {
    Start(processEnv);
  }
  ~FastCgiProcess() {
    if (pid_ > 0) Stop();
    if (!socketDir_.empty()) {
      ::unlink(socketPath_.c_str());
      ::rmdir(socketDir_.c_str());
    }
  }
  FastCgiProcess(const FastCgiProcess&) = delete;
  FastCgiProcess& operator=(const FastCgiProcess&) = delete;

  pid_t Pid() const noexcept { return pid_; }
  // Whether the process is still there (not ended, or ended but not yet waited for).
  bool Running() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && !Ended(); }

  // Resident set size of the server process, in KiB.
  long RssKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
  }

  // One request over a new connection. `out` and `err` hold the answer's STDOUT and
  // STDERR streams, plus whatever the process wrote to its own output and error
  // meanwhile; exitCode stays -1 (the process goes on).
  CgiResult Request(const CgiEnv& env, std::string_view body, FastCgiBreak stop = {}) {
    CgiResult result;
    const std::string head = EncodeFastCgiRequest(1, env, {}, false);
    std::string request = EncodeFastCgiRequest(1, env, body, !options_.keepStdinOpen);
    size_t limit = request.size();
    if (stop.afterInputBytes < body.size())
      limit = head.size() + stop.afterInputBytes + 8 * RecordCount(stop.afterInputBytes);
    size_t written = 0;
    FastCgiAnswerReader reader;
    int connection = Connect();
    const long long deadline = detail::NowMs() + options_.timeoutMs;
    std::vector<char> buffer(1 << 16);
    bool brokenOff = false;
    while (!reader.Ended() && !brokenOff) {
      if (written == limit && limit < request.size()) {
        brokenOff = true;
        break;
      }
      pollfd fds[3];
      nfds_t n = 0;
      fds[n++] = {connection, static_cast<short>(POLLIN | (written < limit ? POLLOUT : 0)), 0};
      if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
      if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
      const long long left = deadline - detail::NowMs();
      if (left <= 0) {
        result.timedOut = true;
        break;
      }
      if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
      bool closed = false;
      for (nfds_t i = 0; i < n; ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == outFd_) {
          DrainPipe(outFd_, processOut_);
        } else if (fds[i].fd == errFd_) {
          DrainPipe(errFd_, processErr_);
        } else {
          if ((fds[i].revents & POLLOUT) && written < limit) {
            const ssize_t w = ::send(connection, request.data() + written, limit - written,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) written += static_cast<size_t>(w);
            if (w < 0 && errno != EAGAIN && errno != EINTR) limit = written;  // server closed
          }
          if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t r = ::recv(connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (r > 0) {
              reader.Feed(buffer.data(), static_cast<size_t>(r));
              if (stop.onAnswerStarted && !reader.Out().empty())
                std::exchange(stop.onAnswerStarted, nullptr)();
              if (reader.Out().size() >= stop.afterOutputBytes) brokenOff = true;
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
              closed = true;
            }
          }
        }
      }
      if (closed) break;
    }
    ::close(connection);
    result.stdinWritten = BodyBytesIn(written > head.size() ? written - head.size() : 0, body.size());
    // A request answered in full has also had its log lines written.
    DrainAvailable();
    result.out = std::move(reader.Out()) + std::exchange(processOut_, {});
    result.err = std::move(reader.Err()) + std::exchange(processErr_, {});
    if (!brokenOff && !result.timedOut && (!reader.Ended() || reader.Malformed()))
      result.err += "[FastCGI answer incomplete or malformed]";
    return result;
  }

  // Asks the server to end (SIGTERM) and waits; the exit status, or -1 after a signal.
  int Stop(int* termSignal = nullptr) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    // The pipes reach their end when the process has ended.
    const long long deadline = detail::NowMs() + options_.timeoutMs;
    while (outFd_ >= 0 || errFd_ >= 0) {
      pollfd fds[2];
      nfds_t n = 0;
      if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
      if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
      const long long left = deadline - detail::NowMs();
      if (left <= 0) {
        ::kill(pid_, SIGKILL);
        break;
      }
      if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
      for (nfds_t i = 0; i < n; ++i)
        if (fds[i].revents) {
          if (fds[i].fd == outFd_)
            DrainPipe(outFd_, processOut_);
          else
            DrainPipe(errFd_, processErr_);
        }
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (outFd_ >= 0) ::close(std::exchange(outFd_, -1));
    if (errFd_ >= 0) ::close(std::exchange(errFd_, -1));
    if (termSignal) *termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the process wrote to its own standard output and error outside any request.
  std::string TakeProcessOutput() { return std::exchange(processOut_, {}); }
  std::string TakeProcessErrors() { return std::exchange(processErr_, {}); }

private:
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  static size_t RecordCount(size_t bytes) { return (bytes + 0xFFFE) / 0xFFFF; }
  // Body bytes within the first `sent` bytes of the STDIN records.
  static size_t BodyBytesIn(size_t sent, size_t bodySize) {
    const size_t full = sent / (0xFFFF + 8), part = sent % (0xFFFF + 8);
    return std::min(bodySize, full * 0xFFFF + (part > 8 ? part - 8 : 0));
  }

  void Start(const CgiEnv& processEnv) {
    signal(SIGPIPE, SIG_IGN);
    char dir[] = "/tmp/norvo-fcgi-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
    socketDir_ = dir;
    socketPath_ = socketDir_ + "/socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0)
      throw std::runtime_error(std::string("listening socket: ") + strerror(errno));
    int out[2], err[2];
    detail::Pipe(out);
    detail::Pipe(err);
    std::vector<std::string> envText;
    if (kUnderAsan && options_.limits.addressSpace != RLIM_INFINITY)
      envText.push_back("ASAN_OPTIONS=hard_rss_limit_mb=" +
                        std::to_string(options_.limits.addressSpace >> 20));
    for (const auto& [name, value] : processEnv) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The build tree may be closed to an unprivileged user: run a copy it can reach.
    std::string exe = options_.runAs ? detail::ReachableCopy(options_.exe) : options_.exe;
    char* argv[] = {exe.data(), nullptr};
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      signal(SIGXFSZ, SIG_DFL);
      dup2(listener, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (!options_.workingDirectory.empty() && chdir(options_.workingDirectory.c_str()) != 0) _exit(126);
      detail::ApplyLimits(options_.limits);
      if (options_.runAs && (setgroups(0, nullptr) != 0 || setgid(*options_.runAs) != 0 ||
                             setuid(*options_.runAs) != 0))
        _exit(125);
      execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
    ::close(listener);
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    fcntl(outFd_, F_SETFL, O_NONBLOCK);
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
  }

  int Connect() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error(std::string("connect to the FastCGI server: ") + strerror(errno));
    return fd;
  }

  // Reads what a pipe holds now; closes it at its end.
  static void DrainPipe(int& fd, std::string& sink) {
    char buffer[1 << 14];
    for (;;) {
      const ssize_t r = ::read(fd, buffer, sizeof buffer);
      if (r > 0) {
        sink.append(buffer, static_cast<size_t>(r));
        continue;
      }
      if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(fd);
        fd = -1;
      }
      return;
    }
  }

  void DrainAvailable() {
    if (outFd_ >= 0) DrainPipe(outFd_, processOut_);
    if (errFd_ >= 0) DrainPipe(errFd_, processErr_);
  }

  CgiOptions options_;
  std::string socketDir_, socketPath_;
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::string processOut_, processErr_;
};

// RunCgi through a FastCGI server of its own: the answer's streams as output and error,
// the server's exit status after it was asked to end.
inline CgiResult RunCgiViaFastCgi(const CgiEnv& env, std::string_view input, const CgiOptions& options) {
  std::string fileBody;
  if (options.stdinFd >= 0) {
    char buffer[1 << 16];
    ssize_t r;
    while ((r = pread(options.stdinFd, buffer, sizeof buffer, static_cast<off_t>(fileBody.size()))) > 0)
      fileBody.append(buffer, static_cast<size_t>(r));
    input = fileBody;
  }
  // Variables that a CGI process reads as its own settings belong to the server process.
  CgiEnv processEnv;
  for (const auto& [name, value] : env)
    if (name == "TMPDIR" || name == "TZ") processEnv.emplace_back(name, value);
  FastCgiProcess server(options, processEnv);
  CgiResult result = server.Request(env, input);
  int termSignal = 0;
  result.exitCode = server.Stop(&termSignal);
  result.termSignal = termSignal;
  result.out += server.TakeProcessOutput();
  result.err += server.TakeProcessErrors();
  return result;
}

}  // namespace norvo::cgitest
