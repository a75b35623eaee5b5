// nginx as the load balancer of the scale-out test (see NginxBalancer.h).
#include "e2e/NginxBalancer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "e2e/SoapCalls.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace fs = std::filesystem;

namespace {

// Puts a private nginx in front of two loopback ports and returns once it listens. Start makes up
// to five attempts with TryStart, each with a new folder and a newly picked port, so nothing of a
// failed one carries over. An attempt fills in the site template, writes the main configuration
// around it and waits for the pid file as the sign of success. Folder, process and port belong
// together: Stop resets all three, and ends nginx before its folder goes.
constexpr const char* kNginx = "/usr/sbin/nginx";

// The port is free again as soon as the socket is closed, so another process may take it before
// nginx does. The repeated attempts in Start make up for that.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int rc = fd < 0 ? -1 : bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc == 0) rc = getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (fd >= 0) close(fd);
  if (rc != 0) throw std::runtime_error(std::string("picking a port: ") + strerror(errno));
  return ntohs(addr.sin_port);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // cannot loop forever: "a" to "aa" continues at position 2.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

void NginxBalancer::Start(int port1, int port2) {
  if (access(kNginx, X_OK) != 0)
    throw std::runtime_error(std::string(kNginx) + " is not installed: bash scripts/install-deps.sh installs nginx");
  std::string failure;
  for (int attempt = 0; attempt < 5; ++attempt)
    if (TryStart(port1, port2, failure)) return;
  // The text is that of the last attempt; each failed one overwrites it.
  throw std::runtime_error("nginx did not start: " + failure);
}

void NginxBalancer::Stop() {
  process_.Stop();
  dir_.reset();
  port_ = 0;
}

bool NginxBalancer::TryStart(int port1, int port2, std::string& failure) {
  Stop();
  dir_ = std::make_unique<TempDir>("norvo-e2e-balancer");
  const fs::path& dir = dir_->Path();
  port_ = FreePort();
  std::string site = ReadFile(SourceDir() / "deploy/nginx/norvo-balancer.conf");
  // A marker must be spelled as in the template: Replace leaves a text without it unchanged and
  // reports nothing.
  Replace(site, "@MACHINE1@", "127.0.0.1:" + std::to_string(port1));
  Replace(site, "@MACHINE2@", "127.0.0.1:" + std::to_string(port2));
  Replace(site, "@LISTEN@", "127.0.0.1:" + std::to_string(port_));
  std::ofstream(dir / "site.conf") << site;
  // Each temporary stream is closed at the end of its statement, so both files are complete before
  // nginx reads them. "daemon off" keeps nginx as the child that process_ watches, and the pid
  // path must be the one polled below.
  std::ofstream(dir / "nginx.conf")
      << "daemon off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string() << ";\n"
      << "error_log " << (dir / "error.log").string() << ";\n"
      << "events { worker_connections 256; }\n"
      << "http {\n  access_log off;\n"
      << "  client_body_temp_path " << (dir / "body").string() << ";\n"
      << "  proxy_temp_path " << (dir / "proxy").string() << ";\n"
      << "  add_header X-Upstream $upstream_addr always;\n"
      << "  include " << (dir / "site.conf").string() << ";\n}\n";
  process_.Start({.argv = {kNginx, "-p", dir.string(), "-c", (dir / "nginx.conf").string()},
                  .env = {},
                  .output = dir / "output.log"});
  // nginx binds the port before it writes its pid file; it ends at once if the port is taken.
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(30);
  while (process_.Running() && !fs::exists(dir / "nginx.pid") && steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  // The loop also ends when nginx exits or time runs out, so both conditions are tested again.
  if (process_.Running() && fs::exists(dir / "nginx.pid")) return true;
  // The logs must be read before Stop, which drops the folder they are in.
  failure = ReadFile(dir / "error.log") + ReadFile(dir / "output.log");
  Stop();
  return false;
}

}  // namespace norvo::e2e
