// Child processes for the end-to-end tests (see Subprocess.h).
#include "e2e/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

// Starts programs with fork and execve, in two ways. RunProcess feeds input and collects output
// through pipes until the program closes its output, then reaps it. ChildProcess keeps one server
// in a process group of its own: pid_ is positive from Start until Running or StopLeader has
// reaped it, and the other methods rely on that. Both build their argument and environment arrays
// before the fork, so the child need not allocate. TempDir ties a folder's life to an object.
extern char** environ;

namespace norvo::e2e {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Writes to a pipe or socket whose reader went away fail with EPIPE instead of a signal.
void IgnoreSigpipe() {
  // The initialiser of a local static runs once even with several threads, so the process-wide
  // setting is made a single time.
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// argv and environment as the NULL-terminated arrays execve wants; built before fork.
struct ExecArrays {
  // argv points into the caller's strings, which must outlive this object; envp points into
  // envText, so its pointers are taken only after the last push_back.
  std::vector<std::string> envText;
  std::vector<char*> argv, envp;
  ExecArrays(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// Follows the shell's convention: exit status 3 stays 3, and death by SIGKILL (9) becomes 137.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Only async-signal-safe calls from here on: the child of fork.
[[noreturn]] void ChildFail(const char* what) {
  const char* err = strerror(errno);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, err, strlen(err));
  (void)!write(2, "\n", 1);
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed twice.
  _exit(127);
}

}  // namespace

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    // Splits at the first equals sign, so A=b=c gives the value b=c. For a repeated name, emplace
    // keeps the first entry.
    if (eq != std::string_view::npos) env.emplace(kv.substr(0, eq), kv.substr(eq + 1));
  }
  return env;
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& cwd, std::string_view input) {
  IgnoreSigpipe();
  ExecArrays arrays(argv, env);
  int in[2], out[2];
  // Close-on-exec drops the original pipe ends at execve, while the dup2 copies on 0 and 1 stay
  // open. A child that kept the write end of its own input would never see it end.
  if (pipe2(in, O_CLOEXEC) != 0) ThrowErrno("pipe");
  if (pipe2(out, O_CLOEXEC) != 0) ThrowErrno("pipe");
  const std::string dir = cwd.string();
  pid_t pid = fork();
  if (pid < 0) ThrowErrno("fork");
  if (pid == 0) {
    if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) ChildFail("dup2");
    if (chdir(dir.c_str()) != 0) ChildFail(dir.c_str());
    execve(arrays.argv[0], arrays.argv.data(), arrays.envp.data());
    ChildFail(arrays.argv[0]);
  }
  // The parent must give up the child's ends: while it held out[1], the read loop below would
  // never reach end of file.
  close(in[0]);
  close(out[1]);

  ProcessResult result;
  size_t written = 0;
  int inFd = in[1];
  // Closing at once gives the child an immediate end of input; the -1 also keeps poll from looking
  // at this pipe.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  char buffer[65536];
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(fds, inFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("poll");
    }
    if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      // A child may exit without reading all its input. Counting the rest as written closes the
      // pipe below, while its output is still collected.
      if (n < 0 && errno != EINTR && errno != EAGAIN) written = input.size();  // reader gone
      if (written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    // A hang-up can arrive with data still in the pipe, so it also leads to a read; only a read of
    // 0 or a real error ends the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.out.append(buffer, size_t(n));
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) ThrowErrno("waitpid");
  result.exitCode = DecodeStatus(status);
  return result;
}

void ChildProcess::Start(const Command& command) {
  if (pid_ > 0) throw std::logic_error("child process already started");
  IgnoreSigpipe();
  std::map<std::string, std::string> env = CurrentEnvironment();
  for (const auto& [k, v] : command.env) env[k] = v;
  // Erased after the merge, so values from neither the parent nor the command survive; emplace
  // would not replace an existing entry.
  env.erase("LISTEN_FDS");
  env.erase("LISTEN_PID");
  env.erase("LISTEN_FDNAMES");
  if (command.listenFd >= 0) {
    env.emplace("LISTEN_FDS", std::string(1, '1'));
    // Ten characters hold any positive 32-bit pid, so the child can overwrite them in place
    // without allocating.
    env.emplace("LISTEN_PID", std::string(10, '0'));  // the child's pid is put here after fork
  }
  ExecArrays arrays(command.argv, env);
  char* listenPid = nullptr;
  for (char* e : arrays.envp)
    if (e && strncmp(e, "LISTEN_PID=", 11) == 0) listenPid = e + 11;

  int output = open(command.output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (output < 0) ThrowErrno("open " + command.output.string());
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0) ThrowErrno("open /dev/null");

  pid_t pid = fork();
  if (pid < 0) ThrowErrno("fork");
  if (pid == 0) {
    if (listenPid) {
      // The server accepts the inherited socket only when LISTEN_PID names itself.
      char digits[16];
      int n = 0;
      // Digits come out lowest first and are copied back in reverse: pid 4711 is stored as 1, 1,
      // 7, 4.
      for (pid_t self = getpid(); self > 0; self /= 10) digits[n++] = char('0' + self % 10);
      int i = 0;
      while (n > 0) listenPid[i++] = digits[--n];
      // Cuts off the unused zeros, leaving 4711 rather than 4711000000.
      listenPid[i] = '\0';
    }
    if (dup2(devNull, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) ChildFail("dup2");
    if (command.listenFd >= 0) {
      // dup2 onto the same descriptor does nothing and would leave close-on-exec set, so the flag
      // is cleared by hand. In the other case the copy made by dup2 starts without it.
      if (command.listenFd == 3) {
        int flags = fcntl(3, F_GETFD);
        fcntl(3, F_SETFD, flags & ~FD_CLOEXEC);
      } else if (dup2(command.listenFd, 3) < 0) {
        ChildFail("dup2");
      }
    }
    setpgid(0, 0);  // its own group: Stop() also reaches CGI programs it started
    execve(arrays.argv[0], arrays.argv.data(), arrays.envp.data());
    ChildFail(arrays.argv[0]);
  }
  close(output);
  close(devNull);
  pid_ = pid;
  exitCode_ = -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG makes this a poll: 0 means still running, and the pid means the child has just been
  // reaped. pid_ is then cleared, since the system may reuse that number.
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) exitCode_ = DecodeStatus(status);
  pid_ = -1;
  return false;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  // StopLeader resets pid_, so the group's number, equal to the child's pid, is saved first.
  const pid_t group = pid_;
  StopLeader();
  // Whatever the child left of its group (fcgiwrap's preforked workers outlive it).
  kill(-group, SIGKILL);
}

void ChildProcess::StopLeader() {
  kill(pid_, SIGTERM);
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(5);
  while (Running()) {
    if (steady_clock::now() > deadline) {
      // The group may not exist if the child has not reached setpgid, so the child is also killed
      // directly. SIGKILL cannot be caught, which is why the wait below can block.
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      exitCode_ = DecodeStatus(status);
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
}

TempDir::TempDir(std::string_view prefix) {
  // Always below /tmp, not $TMPDIR: a server that drops root privileges must be able to
  // pass through every folder above.
  std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) ThrowErrno("mkdtemp " + pattern);
  path_ = pattern;
  // Servers that drop root privileges must still reach the files beneath.
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a file system failure there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace norvo::e2e
