// The norvo command-line client: parses the command line, runs the command, and turns
// every failure into a message on standard error and the exit status of ClientErrors.h.
#pragma once

namespace norvo::client {

int RunClient(int argc, char** argv);

}  // namespace norvo::client
