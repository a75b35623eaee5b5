// Runs the service under a private nginx with fcgiwrap for end-to-end tests, configured
// by scripts/nginx-conf.sh with the site of deploy/nginx/norvo.conf. fcgiwrap is started
// first, by spawn-fcgi on a socket in the configuration folder, with a few preforked
// workers so that requests run side by side. Like Apache, nginx cannot take a socket from
// its parent: it gets a port the kernel picked a moment before, writes its pid file only
// after binding it, and a start that lost the port is retried on a new one.
#pragma once

#include <filesystem>
#include <string>

#include "e2e/ServerProcess.h"

namespace norvo::e2e {

class NginxServer : public ServerProcess {
public:
  using Options = ServerOptions;
  ~NginxServer() override { Stop(); }

  std::string_view Name() const override { return "nginx"; }
  const ServerBehaviour& Behaviour() const override;

  using WebServer::Start;
  void Start(const std::filesystem::path& dataDir, const Options& options) override;
  void Stop() override;

private:
  bool TryStart(const std::filesystem::path& dataDir, const Options& options, std::string& failure);

  ChildProcess fcgiwrap_;
};

}  // namespace norvo::e2e
