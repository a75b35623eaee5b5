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

  // With `fastcgi` the web server runs the program as a FastCGI server instead of a CGI
  // program, with the same entry and data folder.
  explicit LighttpdServer(bool fastcgi = false) : fastcgi_(fastcgi) {}

  std::string_view Name() const override { return fastcgi_ ? "lighttpd-fastcgi" : "lighttpd"; }
  const ServerBehaviour& Behaviour() const override;

  // Writes the configuration, starts lighttpd and returns once it answers.
  using WebServer::Start;
  void Start(const std::filesystem::path& dataDir, const Options& options) override;

private:
  bool fastcgi_;
};

}  // namespace norvo::e2e
