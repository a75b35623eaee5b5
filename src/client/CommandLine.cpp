// The norvo command line (see CommandLine.h).
#include "client/CommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "client/ClientErrors.h"

namespace norvo::client {
namespace {

// Parses the command line in two getopt_long passes that share one set of results, and holds the
// help texts. The first pass reads options up to the command's name, the second reads what follows
// it, and both hand each option to the same lambda, which stores it and remembers it. Only when
// the command is known are the remembered options checked against it. Long options without a
// letter get codes from 256 up, above any character getopt can return.
enum LongOnly : int {
  kNetrcFile = 256,
  kCaCert,
  kConnectTimeout,
  kTimeout,
  kJson,
  kSort,
};

// The null third field makes getopt_long return the fourth, which the switch in ParseCommandLine
// handles. An option with a letter must also stand in kShortOptions, with a colon when it takes a
// value. The all-zero entry ends the table.
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},
    {"user", required_argument, nullptr, 'u'},
    {"netrc-file", required_argument, nullptr, kNetrcFile},
    {"cacert", required_argument, nullptr, kCaCert},
    {"insecure", no_argument, nullptr, 'k'},
    {"connect-timeout", required_argument, nullptr, kConnectTimeout},
    {"timeout", required_argument, nullptr, kTimeout},
    {"json", no_argument, nullptr, kJson},
    {"sort", required_argument, nullptr, kSort},
    {"force", no_argument, nullptr, 'f'},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = "hVqu:kf";

// The match is exact and case-sensitive, so "LS" is refused.
Command CommandNamed(const std::string& name) {
  if (name == "ls") return Command::kList;
  if (name == "get") return Command::kGet;
  if (name == "put") return Command::kPut;
  if (name == "wsdl") return Command::kWsdl;
  throw UsageError("unknown command \"" + name + "\"; the commands are ls, get, put and wsdl");
}

// Accepts "30" but refuses "30s" (text left over), an empty string (no digits), "0", "-5" and
// numbers too large for a long. Zero has to be refused because libcurl would take it as its own
// default or as no limit. The option's name serves the message only.
long Seconds(const char* option, const char* text) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0)
    throw UsageError(std::string("--") + option + " wants a whole number of seconds, not \"" +
                     text + "\"");
  return value;
}

// Options that belong to one command only.
void CheckOptionFits(int option, Command command) {
  // Does not return: it throws, naming the option and the command that owns it.
  auto refuse = [&](const char* name, const char* owner) {
    throw UsageError(std::string("--") + name + " belongs to \"norvo " + owner + "\"");
  };
  if ((option == kJson || option == kSort) && command != Command::kList)
    refuse(option == kJson ? "json" : "sort", "ls");
  if (option == 'f' && command != Command::kGet) refuse("force", "get");
}

}  // namespace

// For "norvo -q ls --json reports" the first pass takes -q and stops at index 2. The second pass
// gets {ls, --json, reports}, where ls stands in the program name's place, takes --json and leaves
// reports as the one argument.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  // Two passes: options before the command first ("+" stops at it), then the rest, in any
  // order. getopt keeps its state in globals, reset by optind = 0.
  std::vector<int> seen;
  // Both passes come through here, so a repeated option overwrites its earlier value wherever it
  // stands. optarg holds the value of the option just read and is copied before the next getopt
  // call changes it.
  auto apply = [&](int c) {
    switch (c) {
      case 'h': line.help = true; break;
      case 'V': line.version = true; break;
      case 'q': line.quiet = true; break;
      case 'u': line.http.user = optarg; break;
      case kNetrcFile: line.http.netrcFile = optarg; break;
      case kCaCert: line.http.caFile = optarg; break;
      case 'k': line.http.insecure = true; break;
      case kConnectTimeout: line.http.connectTimeout = Seconds("connect-timeout", optarg); break;
      case kTimeout: line.http.idleTimeout = Seconds("timeout", optarg); break;
      case kJson: line.json = true; break;
      case kSort: {
        const std::string key = optarg;
        if (key == "name") line.sort = SortKey::kName;
        else if (key == "size") line.sort = SortKey::kSize;
        else if (key == "time") line.sort = SortKey::kTime;
        else throw UsageError("--sort takes name, size or time, not \"" + key + "\"");
        break;
      }
      case 'f': line.force = true; break;
      // Both loops throw on '?' and ':' before calling this, so it is reached only when an option
      // is added to the tables without a case here.
      default: throw UsageError("unknown option; see norvo --help");
    }
    seen.push_back(c);
  };

  // Silences getopt's own messages; the UsageErrors below replace them.
  opterr = 0;
  optind = 0;
  // The colon after "+" makes getopt return ':' for a missing value instead of '?', which keeps
  // the two messages apart.
  std::string plus = std::string("+:") + kShortOptions;
  for (int c; (c = getopt_long(argc, argv, plus.c_str(), kOptions, nullptr)) != -1;) {
    if (c == '?') throw UsageError(std::string("unknown option \"") + argv[optind - 1] + "\"; see norvo --help");
    if (c == ':') throw UsageError(std::string("option \"") + argv[optind - 1] + "\" wants a value");
    apply(c);
  }
  // No command was given. It stays kNone, and the caller decides between version, help and a usage
  // failure; the check of command-only options is skipped.
  if (optind >= argc) return line;
  line.command = CommandNamed(argv[optind]);

  // The command's own arguments, options allowed anywhere among them.
  std::vector<char*> rest(argv + optind, argv + argc);
  // getopt expects a null pointer after the last argument, as in the real argv. The count below
  // leaves it out.
  rest.push_back(nullptr);
  const int restCount = static_cast<int>(rest.size()) - 1;
  // The second pass scans another array, so getopt must forget its position in the first.
  optind = 0;
  // Without the "+", GNU getopt moves options ahead of plain arguments. It reorders this copy and
  // leaves argv as it was.
  std::string colon = std::string(":") + kShortOptions;
  for (int c; (c = getopt_long(restCount, rest.data(), colon.c_str(), kOptions, nullptr)) != -1;) {
    if (c == '?') throw UsageError(std::string("unknown option \"") + rest[optind - 1] + "\"; see norvo --help");
    if (c == ':') throw UsageError(std::string("option \"") + rest[optind - 1] + "\" wants a value");
    apply(c);
  }
  // After the reordering the plain arguments stand from optind on, in the order they were typed.
  for (int i = optind; i < restCount; ++i) line.args.emplace_back(rest[i]);
  // Done last because an option may precede the command: in "norvo --json get x" the first pass
  // meets --json before it knows of get.
  for (int c : seen) CheckOptionFits(c, line.command);
  return line;
}

// Each text ends with its own newline, so callers add none. The raw strings end at the first
// closing parenthesis followed by a double quote, so the help must not contain that pair.
std::string HelpText(Command command) {
  switch (command) {
    case Command::kList:
      return R"(Usage: norvo ls [URL] [FOLDER] [--json] [--sort name|size|time]

Lists the plain files of a folder on the server (its working folder when FOLDER is left
out): name, size in bytes, and last change in your local time.

  --json         one JSON array of {"name", "size", "modified"}, times in UTC
  --sort KEY     name (the default), size (largest first) or time (newest first)

Examples:
  norvo ls http://files.example.com:8080
  norvo ls http://files.example.com:8080 reports/2024 --sort time
  NORVO_URL=http://files.example.com:8080 norvo ls --json
)";
    case Command::kGet:
      return R"(Usage: norvo get [URL] REMOTE [LOCAL] [--force]

Downloads the server's file REMOTE to LOCAL: by default the remote file's name in the
current folder; a folder puts it there under that name; "-" writes to standard output.
The bytes go to a hidden temporary file beside LOCAL that gets the final name only when
the answer is complete, so a failed download never leaves a partial file under it.

  -f, --force    replace LOCAL when it exists (refused otherwise)

Examples:
  norvo get http://files.example.com:8080 reports/may.pdf
  norvo get http://files.example.com:8080 reports/may.pdf /tmp/report.pdf --force
  norvo get http://files.example.com:8080 logs/today.log - | grep ERROR
)";
    case Command::kPut:
      return R"(Usage: norvo put [URL] LOCAL [REMOTE]

Uploads LOCAL to the server as REMOTE (by default LOCAL's file name, in the server's
working folder). The server replaces a file of that name. "-" reads standard input, which
is first spooled to a temporary file so that its size is known; REMOTE is then required.

Examples:
  norvo put http://files.example.com:8080 may.pdf
  norvo put http://files.example.com:8080 may.pdf reports/2024/may.pdf
  tar c docs | norvo put http://files.example.com:8080 - backup/docs.tar
)";
    case Command::kWsdl:
      return R"(Usage: norvo wsdl [URL]

Prints the service's WSDL document.

Example:
  norvo wsdl http://files.example.com:8080
)";
    case Command::kNone:
      break;
  }
  // The 30 and 60 seconds named here are plain text. ParseCommandLine sets a limit only when its
  // option is given, so a change of the defaults in HttpSettings has to be repeated here.
  return R"(Usage: norvo [OPTIONS] COMMAND [URL] ARGUMENTS...

Lists, downloads and uploads files through a NorvoTransfer SOAP service, in constant
memory whatever the file's size, with a progress bar when standard error is a terminal.

Commands:
  ls [FOLDER]              list a folder's files
  get REMOTE [LOCAL]       download a file
  put LOCAL [REMOTE]       upload a file
  wsdl                     print the service's WSDL
"norvo COMMAND --help" explains each.

URL is the service's address (http://host:8080) or its SOAP endpoint
(http://host:8080/soap/INorvoTransfer); NORVO_URL gives a default, and the URL argument
can then be left out.

Options:
  -u, --user NAME:PASSWORD   Basic authentication for the web server; without it,
                             ~/.netrc is used when it has an entry for the host
      --netrc-file FILE      another .netrc file
      --cacert FILE          trust the certificates in FILE (HTTPS)
  -k, --insecure             do not check the server's certificate (HTTPS)
      --connect-timeout S    give up connecting after S seconds (30)
      --timeout S            give up when nothing moved for S seconds (60)
  -q, --quiet                no progress bar
  -h, --help                 this help
  -V, --version              the version
Proxies come from http_proxy, https_proxy and no_proxy. Redirects are not followed.

Exit status: 0 done; 1 the service answered with a fault; 2 wrong usage, or a local
file that cannot be read or written; 3 connection, HTTP or protocol failure; 130
interrupted (no partial download is left).

Examples:
  norvo ls http://files.example.com:8080
  norvo get http://files.example.com:8080 reports/may.pdf
  norvo put --user ana:secret https://files.example.com may.pdf reports/may.pdf
  norvo wsdl http://files.example.com:8080/soap/INorvoTransfer
)";
}

}  // namespace norvo::client
