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
#include <string>
#include <vector>

#include "e2e/ServerProcess.h"

namespace norvo::e2e {

class LighttpdServer : public ServerProcess {
public:
  using Options = ServerOptions;

  std::string_view Name() const override { return "lighttpd"; }
  const ServerBehaviour& Behaviour() const override;

  // Writes the configuration, starts lighttpd and returns once it answers.
  using WebServer::Start;
  void Start(const std::filesystem::path& dataDir, const Options& options) override;

  // From the next Start on, every request must log in with HTTP Basic authentication,
  // checked against the htpasswd file `users`.
  void RequireLogin(const std::filesystem::path& users) { users_ = users; }

private:
  std::filesystem::path users_;
};

}  // namespace norvo::e2e
