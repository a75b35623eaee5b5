// The client's failures, each with the exit status it ends the program with: the service
// answered with a fault (1), the command line or a local file is wrong (2), the connection,
// the HTTP exchange or the answer's form failed (3).
#pragma once

#include <stdexcept>
#include <string>

namespace norvo::client {

enum ExitStatus : int {
  kExitDone = 0,
  kExitFault = 1,
  kExitUsage = 2,
  kExitTransport = 3,
};

class ClientError : public std::runtime_error {
public:
  ClientError(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus Status() const noexcept { return status_; }

private:
  ExitStatus status_;
};

// The service's faultstring.
struct FaultError : ClientError {
  explicit FaultError(const std::string& faultString) : ClientError(kExitFault, faultString) {}
};
// Wrong arguments or options, or a local file that cannot be read or written.
struct UsageError : ClientError {
  explicit UsageError(const std::string& message) : ClientError(kExitUsage, message) {}
};
// Connection, HTTP or an answer that is not the expected envelope.
struct TransportError : ClientError {
  explicit TransportError(const std::string& message) : ClientError(kExitTransport, message) {}
};

}  // namespace norvo::client
