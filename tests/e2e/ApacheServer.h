// Runs the service under a private Apache httpd (mod_cgi, prefork) for end-to-end tests,
// configured by scripts/apache-conf.sh with the site of deploy/apache/norvo.conf. Apache
// cannot take a socket from its parent, so the port is one the kernel picked a moment
// before; Apache writes its pid file only after it has bound the port, and a start that
// lost the port to another process is retried on a new one.
//
// Started as root, Apache serves requests as nobody: the harness copies the program (and
// its administration file, if any) into its configuration folder and gives the data
// folder to that account.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/ServerProcess.h"

namespace norvo::e2e {

class ApacheServer : public ServerProcess {
public:
  using Options = ServerOptions;

  // With `fastcgi` the web server runs the program as a FastCGI server instead of a CGI
  // program, with the same entry and data folder.
  explicit ApacheServer(bool fastcgi = false) : fastcgi_(fastcgi) {}

  std::string_view Name() const override { return fastcgi_ ? "apache-fastcgi" : "apache"; }
  const ServerBehaviour& Behaviour() const override;

  using WebServer::Start;
  void Start(const std::filesystem::path& dataDir, const Options& options) override;

private:
  bool TryStart(const std::filesystem::path& dataDir, const Options& options, std::string& failure);

  bool fastcgi_;
};

}  // namespace norvo::e2e
