// The norvo command line: a command (ls, get, put, wsdl), its arguments, and the options,
// which may stand before or after the command. Parsed with getopt_long.
#pragma once

#include <string>
#include <vector>

#include "client/HttpSession.h"
#include "client/Listing.h"

namespace norvo::client {

enum class Command { kNone, kList, kGet, kPut, kWsdl };

struct CommandLine {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;
  std::vector<std::string> args;  // after the command, options removed

  HttpSettings http;
  bool quiet = false;
  bool json = false;               // ls
  SortKey sort = SortKey::kName;   // ls
  bool force = false;              // get
};

// Throws UsageError naming the wrong argument or option.
CommandLine ParseCommandLine(int argc, char** argv);

// The help for `command` (kNone: the program's).
std::string HelpText(Command command);

}  // namespace norvo::client
