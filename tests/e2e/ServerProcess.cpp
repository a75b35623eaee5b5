// The private web servers' common state (see ServerProcess.h).
#include "e2e/ServerProcess.h"

#include <stdexcept>

#include "e2e/SoapCalls.h"

namespace norvo::e2e {
namespace fs = std::filesystem;

void ServerProcess::StopProcess() {
  process_.Stop();
  dir_.reset();
  port_ = 0;
}

const fs::path& ServerProcess::NewConfigDir() {
  if (dir_) throw std::logic_error(std::string(Name()) + " already started");
  dir_ = std::make_unique<TempDir>("norvo-e2e-" + std::string(Name()));
  return dir_->Path();
}

const fs::path& ServerProcess::ConfigDir() const {
  if (!dir_) throw std::logic_error(std::string(Name()) + " not started");
  return dir_->Path();
}

std::string ServerProcess::ErrorLog() const {
  return dir_ ? ReadFile(dir_->Path() / "error.log") : std::string();
}

std::string ServerProcess::StartOutput() const {
  return dir_ ? ErrorLog() + ReadFile(dir_->Path() / "output.log") : std::string();
}

}  // namespace norvo::e2e
