// Runs the service under a private lighttpd for end-to-end tests, configured by the same
// generator as scripts/run.sh (scripts/lighttpd-conf.sh). The listening socket is bound
// here on a port the kernel picks and handed to lighttpd (socket activation), so there is
// no window in which another process could take the port. Stopped by Stop() or the
// destructor, also when a test fails.
//
//   LighttpdServer server;
//   server.Start(dataDir);                       // NorvoTransferWS, working dir = dataDir
//   HttpResponse r = HttpGet(server.Port(), "/wsdl/INorvoTransfer");
//   server.BaseUrl();                            // "http://127.0.0.1:PORT"
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Subprocess.h"

namespace norvo::e2e {

// Paths of the build and source tree, from the test program's compile definitions.
std::filesystem::path ServiceExecutable();
std::filesystem::path SourceDir();

// Runs scripts/NAME with bash; throws std::runtime_error with its output on failure.
void RunProjectScript(const std::string& name, const std::vector<std::string>& args);

// The full path of a server program: the first of `candidates` that exists, else the
// name searched in PATH; throws std::runtime_error naming the package when missing.
std::filesystem::path FindServerProgram(const std::vector<std::string>& candidates,
                                        const std::string& package);

class LighttpdServer {
public:
  struct Options {
    // The CGI program to host; the service itself by default.
    std::filesystem::path executable = ServiceExecutable();
    // Variables the program gets (lighttpd runs CGI programs with a clean environment).
    std::vector<std::string> env;  // NAME=VALUE
  };

  LighttpdServer() = default;
  LighttpdServer(const LighttpdServer&) = delete;
  LighttpdServer& operator=(const LighttpdServer&) = delete;
  ~LighttpdServer() { Stop(); }

  // Writes the configuration, starts lighttpd and returns once it answers.
  void Start(const std::filesystem::path& dataDir) { Start(dataDir, Options{}); }
  void Start(const std::filesystem::path& dataDir, const Options& options);
  void Stop();

  int Port() const { return port_; }
  std::string HostHeader() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string BaseUrl() const { return "http://" + HostHeader(); }
  // The generated configuration folder: lighttpd.conf, norvo.cgi, error.log.
  const std::filesystem::path& ConfigDir() const;
  // What lighttpd wrote to its error log so far (for failure messages).
  std::string ErrorLog() const;

private:
  std::unique_ptr<TempDir> dir_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace norvo::e2e
