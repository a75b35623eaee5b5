// Runs the service under a private nginx with fcgiwrap (see NginxServer.h).
#include "e2e/NginxServer.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "e2e/SoapCalls.h"

namespace norvo::e2e {
namespace fs = std::filesystem;

namespace {

// Runs fcgiwrap on a Unix socket and nginx in front of it, and returns once both are up. Start
// checks the programs and makes up to five attempts with TryStart, each with a new configuration
// folder and port. Within an attempt the order is fixed: the script writes the configuration,
// fcgiwrap creates its socket, and only then does nginx start. A failure at either process saves
// its output, stops both and lets the next attempt begin.
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kFcgiwrap = "/usr/sbin/fcgiwrap";
constexpr const char* kSpawnFcgi = "/usr/bin/spawn-fcgi";
constexpr const char* kFcgiwrapWorkers = "8";

// Waits until `done` holds or `process` has ended, at most 30 s.
template <typename Done>
bool AwaitWhileRunning(ChildProcess& process, Done done) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(30);
  // Looks every 5 ms and gives up early when the process ends, so a failed start doesn't cost the
  // full 30 s.
  while (process.Running() && !done() && steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  // Tells success from an ended process or a timeout. The condition is evaluated again here, so it
  // must be repeatable, as a test for a file is.
  return process.Running() && done();
}

}  // namespace

const ServerBehaviour& NginxServer::Behaviour() const {
  static const ServerBehaviour behaviour{
      .passesContentLine = true,
      .keepsReasonText = true,
      .lengthForChunkedBody = true,
      .keepsContentLength = true,
      .keepsHeaderOrder = false,
      .refusesUnknownMethods = false,
  };
  return behaviour;
}

void NginxServer::Start(const fs::path& dataDir, const Options& options) {
  // Checked once before the attempts, since a new port cannot help when a program is missing.
  for (const char* program : {kNginx, kFcgiwrap, kSpawnFcgi})
    if (access(program, X_OK) != 0)
      throw std::runtime_error(std::string(program) +
                               " is not installed: bash scripts/install-deps.sh installs nginx fcgiwrap spawn-fcgi");
  std::string failure;
  for (int attempt = 0; attempt < 5; ++attempt)
    if (TryStart(dataDir, options, failure)) return;
  throw std::runtime_error("nginx did not start: " + failure);
}

void NginxServer::Stop() {
  // nginx ends first, so it is never left running without the fcgiwrap that it passes requests to.
  process_.Stop();
  fcgiwrap_.Stop();
  StopProcess();
}

bool NginxServer::TryStart(const fs::path& dataDir, const Options& options, std::string& failure) {
  // An fcgiwrap of an earlier start has its socket in the old folder, so it is ended before a new
  // folder is made.
  fcgiwrap_.Stop();
  NewConfigDir();
  port_ = PickPort();
  // The script and spawn-fcgi get this same path; if they differed, nginx would not find fcgiwrap.
  const fs::path socket = dir_->Path() / "fcgiwrap.sock";

  std::vector<std::string> args = {"--exe", fs::absolute(options.executable).string(),
                                   "--data", fs::absolute(dataDir).string(),
                                   "--port", std::to_string(port_),
                                   "--dir", dir_->Path().string(),
                                   "--socket", socket.string()};
  // An empty path means no login: the script then gets no --htpasswd at all.
  if (!options.htpasswd.empty()) {
    args.push_back("--htpasswd");
    args.push_back(fs::absolute(options.htpasswd).string());
  }
  for (const std::string& e : options.env) {
    args.push_back("--env");
    args.push_back(e);
  }
  RunProjectScript("nginx-conf.sh", args);

  // nginx's workers run as another user when it starts as root: the socket is for all.
  fcgiwrap_.Start({.argv = {kSpawnFcgi, "-n", "-s", socket.string(), "-M", "0666", "--", kFcgiwrap, "-c",
                            kFcgiwrapWorkers},
                   .env = {},
                   .output = dir_->Path() / "fcgiwrap.log"});
  // The socket file shows that fcgiwrap can be reached, so nginx is not started before its backend
  // exists.
  if (!AwaitWhileRunning(fcgiwrap_, [&] { return fs::exists(socket); })) {
    failure = "fcgiwrap: " + ReadFile(dir_->Path() / "fcgiwrap.log");
    Stop();
    return false;
  }

  const fs::path pidFile = dir_->Path() / "nginx.pid";
  process_.Start({.argv = {kNginx, "-p", dir_->Path().string(), "-c", (dir_->Path() / "nginx.conf").string()},
                  .env = {},
                  .output = dir_->Path() / "output.log"});
  // nginx binds the port before it writes its pid file; it ends at once if the port is taken.
  if (AwaitWhileRunning(process_, [&] { return fs::exists(pidFile); })) return true;
  // Collected before Stop, while the folder of this attempt is still in use.
  failure = StartOutput();
  Stop();
  return false;
}

}  // namespace norvo::e2e
