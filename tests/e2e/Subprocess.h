// Child processes for the end-to-end tests: run a program to completion with given input
// (a CGI program, a generator script), or keep a server running until it is stopped.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norvo::e2e {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or 128 + signal number when killed
  std::string out;    // everything written to standard output
};

// Runs argv[0] (a path) with exactly the environment `env`, in `cwd`, feeding `input` on
// standard input; standard error passes through to the test log.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& cwd, std::string_view input = {});

// The current environment as a map, for RunProcess calls that only add to it.
std::map<std::string, std::string> CurrentEnvironment();

// A long-running child (a web server). Stop() or the destructor ends it: SIGTERM, then
// SIGKILL if it has not ended within a few seconds.
class ChildProcess {
public:
  struct Command {
    std::vector<std::string> argv;            // argv[0] is a path
    std::map<std::string, std::string> env;   // added to the current environment
    std::filesystem::path output;             // standard output and error go here
    int listenFd = -1;  // passed as fd 3 with LISTEN_FDS=1 and LISTEN_PID set, when >= 0
  };

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  void Start(const Command& command);
  bool Running();             // false once the child has ended (it is reaped then)
  int ExitCode() const { return exitCode_; }
  void Stop();

private:
  void StopLeader();

  pid_t pid_ = -1;
  int exitCode_ = -1;
};

// A fresh folder below /tmp, readable by all, removed with everything in it when the
// object goes away.
class TempDir {
public:
  explicit TempDir(std::string_view prefix = "norvo-e2e");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace norvo::e2e
