// The private web servers' common state (see ServerProcess.h).
#include "e2e/ServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "e2e/SoapCalls.h"

namespace norvo::e2e {
namespace fs = std::filesystem;

// A port that was free a moment ago on 127.0.0.1.
int ServerProcess::PickPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + strerror(errno));
  // Zero initialisation leaves sin_port at 0, which makes bind choose a free port; getsockname
  // then tells which one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc == 0) rc = getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  if (rc != 0) throw std::runtime_error(std::string("picking a port: ") + strerror(errno));
  return ntohs(addr.sin_port);
}

void ServerProcess::StopProcess() {
  // The process goes first because it still uses the files in the folder. Clearing dir_ lets
  // NewConfigDir succeed again, and a repeated call finds nothing left to do.
  process_.Stop();
  dir_.reset();
  port_ = 0;
}

const fs::path& ServerProcess::NewConfigDir() {
  // An existing dir_ marks the server as started, even if its process has already ended; only
  // StopProcess clears it.
  if (dir_) throw std::logic_error(std::string(Name()) + " already started");
  dir_ = std::make_unique<TempDir>("norvo-e2e-" + std::string(Name()));
  return dir_->Path();
}

const fs::path& ServerProcess::ConfigDir() const {
  if (!dir_) throw std::logic_error(std::string(Name()) + " not started");
  return dir_->Path();
}

std::string ServerProcess::ErrorLog() const {
  // Stopping deletes the log with its folder, so callers read it before Stop(); afterwards this
  // returns an empty string.
  return dir_ ? ReadFile(dir_->Path() / "error.log") : std::string();
}

std::string ServerProcess::StartOutput() const {
  return dir_ ? ErrorLog() + ReadFile(dir_->Path() / "output.log") : std::string();
}

}  // namespace norvo::e2e
