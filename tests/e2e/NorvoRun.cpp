// Runs the norvo client (see NorvoRun.h).
#include "e2e/NorvoRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace fs = std::filesystem;

// Runs the client once per call, with its standard streams as files in a private temporary folder.
// The input is written there first, the child is spawned with an edited copy of the current
// environment, and its output files are read back only after it has been reaped. A failed spawn or
// wait throws, while a client that fails is reported through the exit code.
fs::path ClientExecutable() { return NORVO_CLIENT_EXE; }

NorvoResult RunNorvo(const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env, std::string_view input) {
  TempDir io("norvo-e2e-run");
  const fs::path in = io.Path() / "in", out = io.Path() / "out", err = io.Path() / "err";
  { std::ofstream(in, std::ios::binary) << input; }

  std::map<std::string, std::string> environment = CurrentEnvironment();
  for (const auto& [name, value] : env) {
    if (value.empty()) environment.erase(name);
    else environment[name] = value;
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<std::string> argvText = {ClientExecutable().string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // These arrays only point into envText and argvText, so both vectors must be complete before
  // data() is taken and stay unchanged until posix_spawn returns.
  std::vector<char*> argv, envp;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, so the message is built from
  // that result.
  if (failed) throw std::runtime_error(std::string("posix_spawn norvo: ") + strerror(failed));

  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + strerror(errno));
  NorvoResult r;
  // Without WUNTRACED, waitpid reports only an exit or a death by signal, so the other branch is a
  // signal: SIGSEGV (11) gives 139.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

}  // namespace norvo::e2e
