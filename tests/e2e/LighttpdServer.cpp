// Runs the service under a private lighttpd for end-to-end tests (see LighttpdServer.h).
#include "e2e/LighttpdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/ApacheServer.h"
#include "e2e/HttpClient.h"

namespace norvo::e2e {
namespace fs = std::filesystem;

// Runs a private lighttpd on a socket that this process has already bound, and provides helpers
// for choosing a server by name and running project scripts. Start finds the program, lets
// ListeningSocket get a port, has the script write the configuration for that port and then passes
// the descriptor to the child. It returns only after a real request was answered, and otherwise
// stops the child and throws with the output collected. The behaviour table is one constant object
// shared by all instances.
const ServerBehaviour& LighttpdServer::Behaviour() const {
  static const ServerBehaviour behaviour{
      .passesContentLine = false,  // a header line without a value is dropped
      .keepsReasonText = false,    // lighttpd writes its own reason text for the code
      .lengthForChunkedBody = true,
      .keepsContentLength = true,
      .keepsHeaderOrder = true,
      .refusesUnknownMethods = true,  // 501 Not Implemented
  };
  return behaviour;
}

// Names must match exactly, including case; any other name throws std::invalid_argument. The
// caller owns the server, which is not started yet.
std::unique_ptr<WebServer> MakeWebServer(std::string_view name) {
  if (name == "lighttpd") return std::make_unique<LighttpdServer>();
  if (name == "apache") return std::make_unique<ApacheServer>();
  throw std::invalid_argument("no such web server: " + std::string(name));
}

fs::path ServiceExecutable() { return NORVO_EXE; }
fs::path SourceDir() { return NORVO_SOURCE_DIR; }

void RunProjectScript(const std::string& name, const std::vector<std::string>& args) {
  // The script is given to bash as a file, so it needs no execute permission. Each argument stays
  // an element of its own.
  std::vector<std::string> argv = {"/bin/bash", (SourceDir() / "scripts" / name).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = RunProcess(argv, CurrentEnvironment(), SourceDir());
  if (r.exitCode != 0)
    throw std::runtime_error("scripts/" + name + " failed (" + std::to_string(r.exitCode) +
                             "): " + r.out);
}

namespace {

// The full path of a server program: the first of `candidates` that exists, else the
// name searched in PATH; throws std::runtime_error naming the package when missing.
fs::path FindServerProgram(const std::vector<std::string>& candidates, const std::string& package) {
  // Only candidates with a slash are tried as paths here; a bare name would be looked up in the
  // current folder, so it waits for the PATH search.
  for (const std::string& c : candidates)
    if (c.find('/') != std::string::npos && access(c.c_str(), X_OK) == 0) return c;
  if (const char* path = getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
      for (const std::string& c : candidates) {
        // Only the file name is joined to the folder, so "/usr/sbin/lighttpd" and "lighttpd" both
        // look for the same program there. Empty PATH entries, which a shell takes as the current
        // folder, are skipped.
        fs::path p = fs::path(dir) / fs::path(c).filename();
        if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p;
      }
  }
  throw std::runtime_error(fs::path(candidates.front()).filename().string() +
                           " is not installed: bash scripts/install-deps.sh installs " + package);
}

// A listening TCP socket on 127.0.0.1 with a port the kernel picked.
class ListeningSocket {
public:
  ListeningSocket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, which makes the kernel choose a free one; getsockname then
    // reads it back. Since the socket listens from here on, early connections queue in the kernel
    // until the server accepts them.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 128) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error(std::string("listening socket: ") + strerror(errno));
    port_ = ntohs(addr.sin_port);
  }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  ~ListeningSocket() { close(fd_); }
  int fd() const { return fd_; }
  int port() const { return port_; }

private:
  int fd_;
  int port_ = 0;
};

}  // namespace

void LighttpdServer::Start(const fs::path& dataDir, const Options& options) {
  const fs::path lighttpd = FindServerProgram({"/usr/sbin/lighttpd", "lighttpd"}, "lighttpd");
  NewConfigDir();
  // Must stay alive until the child has been started with its descriptor; the port is needed even
  // earlier, for the configuration.
  ListeningSocket listener;
  port_ = listener.port();

  // Paths are made absolute here, so they mean the same to the script and the server, whatever
  // folder those run in.
  std::vector<std::string> args = {"--exe", fs::absolute(options.executable).string(),
                                   "--data", fs::absolute(dataDir).string(),
                                   "--port", std::to_string(port_),
                                   "--dir", dir_->Path().string(),
                                   "--errorlog", (dir_->Path() / "error.log").string(),
                                   "--socket-activation"};
  for (const std::string& e : options.env) {
    args.push_back("--env");
    args.push_back(e);
  }
  // Without a call of RequireLogin the path is empty and the configuration is made without a
  // login.
  if (!users_.empty()) {
    args.push_back("--auth-file");
    args.push_back(fs::absolute(users_).string());
  }
  RunProjectScript("lighttpd-conf.sh", args);

  // -D keeps lighttpd in the foreground. If it went into the background, process_ would be
  // watching a parent that ends at once.
  process_.Start({.argv = {lighttpd.string(), "-D", "-f", (dir_->Path() / "lighttpd.conf").string()},
                  .env = {},
                  .output = dir_->Path() / "output.log",
                  .listenFd = listener.fd()});
  // From here on only lighttpd holds the socket: if it ends, connections are refused.
  // lighttpd answers "OPTIONS *" itself, without starting the program.
  std::string answer;
  try {
    // No polling is needed: the connection waits in the queue until lighttpd accepts it. An
    // HTTP/1.0 request without keep-alive makes the server close after its answer, which
    // HttpExchange waits for.
    answer = HttpExchange(port_, "OPTIONS * HTTP/1.0\r\n\r\n");
  } catch (const std::exception& e) {
    // The error text takes the place of the answer. It cannot pass the check below, so a failed
    // connection and a wrong answer end in the same message.
    answer = e.what();
  }
  // rfind with position 0 tests only the start of the answer: "HTTP/1.0 200 OK" passes, a 400 does
  // not.
  if (answer.rfind("HTTP/1.0 200", 0) != 0 || !process_.Running()) {
    process_.Stop();
    throw std::runtime_error("lighttpd did not start: " + answer.substr(0, 200) + "\n" +
                             StartOutput());
  }
}

}  // namespace norvo::e2e
