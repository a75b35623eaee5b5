// What the private web servers of the end-to-end tests have in common: a configuration
// folder of their own, the server process, and the port it listens on.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {

class ServerProcess : public WebServer {
public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() override { StopProcess(); }

  void Stop() override { StopProcess(); }
  int Port() const override { return port_; }
  // The generated configuration folder; the server's error.log is there.
  const std::filesystem::path& ConfigDir() const;
  std::string ErrorLog() const override;

protected:
  // A fresh configuration folder; throws when the server is already running.
  const std::filesystem::path& NewConfigDir();
  // A port that was free a moment ago on 127.0.0.1, for servers that cannot take a
  // listening socket from their parent (they retry on another port when it is taken).
  static int PickPort();
  // What the server wrote to its error log and its standard output, for a start failure.
  std::string StartOutput() const;

  std::unique_ptr<TempDir> dir_;
  ChildProcess process_;
  int port_ = 0;

  // Ends the server and removes its configuration folder.
  void StopProcess();
};

}  // namespace norvo::e2e
