// Runs the built CGI executable the way a web server does, for CGI-level tests.
//
//   CgiResult r = RunCgi(CgiRequestEnv("POST", "/soap", {{"HTTP_SOAPACTION", "x"}}), body);
//   CgiAnswer a = ParseCgiOutput(r.out);   // status, headers, body
//
// The child gets exactly the given environment (nothing inherited), the given bytes on
// standard input, and its standard output and error are captured raw. Input is written
// while output is read, so bodies of any size cannot deadlock on full pipes. SIGPIPE is
// ignored in the test process so that a child which does not read its input is harmless;
// the child itself starts with the default action.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvo::cgitest {

using CgiEnv = std::vector<std::pair<std::string, std::string>>;

struct CgiOptions {
  std::string exe = NORVO_EXE;      // program to run
  std::string workingDirectory;     // empty: the test's own
  bool keepStdinOpen = false;       // hold standard input open until the child ends, so a
                                    // child that reads past its content length would hang
  int timeoutMs = 60000;            // the child is killed after this long (timedOut set)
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

namespace detail {

inline long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

inline void Pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
}

}  // namespace detail

// Runs the program with `env` and `input` on standard input. Throws only when the
// process cannot be started at all.
inline CgiResult RunCgi(const CgiEnv& env, std::string_view input, const CgiOptions& options = {}) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = options.exe;
  char* argv[] = {exe.data(), nullptr};

  int in[2], out[2], err[2];
  detail::Pipe(in);
  detail::Pipe(out);
  detail::Pipe(err);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. The child starts with the
    // default SIGPIPE action, as under a web server.
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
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
  char buffer[65536];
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
        const ssize_t r = read(fd, buffer, sizeof buffer);
        if (r > 0) {
          sink.append(buffer, static_cast<size_t>(r));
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
