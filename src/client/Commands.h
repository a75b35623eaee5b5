// The four commands of the norvo client. Each takes the parsed command line, the service's
// addresses and its own arguments (URL removed), writes its result to standard output and
// throws a ClientError on failure.
#pragma once

#include <string>
#include <vector>

#include "client/CommandLine.h"
#include "client/ServiceUrl.h"

namespace norvo::client {

void RunList(const CommandLine& line, const ServiceAddress& address, const std::vector<std::string>& args);
void RunGet(const CommandLine& line, const ServiceAddress& address, const std::vector<std::string>& args);
void RunPut(const CommandLine& line, const ServiceAddress& address, const std::vector<std::string>& args);
void RunWsdl(const CommandLine& line, const ServiceAddress& address, const std::vector<std::string>& args);

// Set by SIGINT, SIGTERM and SIGHUP; a running transfer stops at its next tick.
bool InterruptRequested() noexcept;
void RequestInterrupt() noexcept;

}  // namespace norvo::client
