// nginx as the load balancer in front of two web servers, for the scale-out test: the
// site of deploy/nginx/norvo-balancer.conf in a private configuration. Every answer
// carries the header X-Upstream with the address of the web server that gave it.
// Like NginxServer, it gets a port the kernel picked a moment before and retries on a new
// one when that was taken meanwhile. Stopped by Stop() or the destructor.
#pragma once

#include <memory>
#include <string>

#include "e2e/Subprocess.h"

namespace norvo::e2e {

class NginxBalancer {
public:
  NginxBalancer() = default;
  NginxBalancer(const NginxBalancer&) = delete;
  NginxBalancer& operator=(const NginxBalancer&) = delete;
  ~NginxBalancer() { Stop(); }

  // Balances between 127.0.0.1:port1 and 127.0.0.1:port2; returns once nginx listens.
  void Start(int port1, int port2);
  void Stop();
  int Port() const { return port_; }

private:
  bool TryStart(int port1, int port2, std::string& failure);

  std::unique_ptr<TempDir> dir_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace norvo::e2e
