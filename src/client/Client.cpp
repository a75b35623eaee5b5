// The norvo client's entry (see Client.h).
#include "client/Client.h"

#include <curl/curl.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "client/ClientErrors.h"
#include "client/CommandLine.h"
#include "client/Commands.h"
#include "client/HttpSession.h"
#include "client/ServiceUrl.h"

namespace norvo::client {
namespace {

// Turns the program's arguments into one command run and one exit status. Run parses them, answers
// version and help requests at once, settles the service's URL, then starts libcurl, installs the
// signal handlers and calls the chosen command. Failures travel up as exceptions to RunClient,
// which prints them on standard error and picks the status. A signal handler only sets a flag that
// the commands poll, so an interrupted transfer also ends as an exception.
constexpr int kExitInterrupted = 130;

// Ties libcurl's global state to Run's scope: the command's session is gone before the cleanup.
// When the start fails the constructor throws, so the destructor does not run.
class CurlGlobal {
public:
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw TransportError("cannot start libcurl");
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  ~CurlGlobal() { curl_global_cleanup(); }
};

void OnSignal(int) { RequestInterrupt(); }

// A signal ends the transfer at its next tick, so the temporary file is removed.
void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // The flags stay zero, without SA_RESTART, so a blocked write returns with EINTR.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as a write error instead
}

void Print(const std::string& text) { std::fputs(text.c_str(), stdout); }

int Run(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.version) {
    Print("norvo " NORVO_VERSION "\n");
    return kExitDone;
  }
  if (line.help) {
    Print(HelpText(line.command));
    return kExitDone;
  }
  if (line.command == Command::kNone) {
    std::fputs(HelpText(Command::kNone).c_str(), stderr);
    return kExitUsage;
  }

  // The URL comes first, unless NORVO_URL gives it.
  std::vector<std::string> args = line.args;
  std::string url;
  // A leading URL argument wins over NORVO_URL and is removed, so the commands count only their
  // own arguments.
  if (!args.empty() && LooksLikeUrl(args.front())) {
    url = args.front();
    args.erase(args.begin());
  } else if (const char* fromEnv = std::getenv("NORVO_URL"); fromEnv && *fromEnv) {
    url = fromEnv;
  } else {
    throw UsageError("give the service's URL (http://... or https://...) or set NORVO_URL");
  }
  const ServiceAddress address = ResolveServiceUrl(url);

  CurlGlobal curl;
  CatchSignals();
  switch (line.command) {
    case Command::kList: RunList(line, address, args); break;
    case Command::kGet: RunGet(line, address, args); break;
    case Command::kPut: RunPut(line, address, args); break;
    case Command::kWsdl: RunWsdl(line, address, args); break;
    case Command::kNone: break;
  }
  return kExitDone;
}

}  // namespace

int RunClient(int argc, char** argv) {
  try {
    const int status = Run(argc, argv);
    // Help and version text may still sit in stdio's buffer, so a full disk can show up only here.
    if (std::fflush(stdout) != 0) {
      std::fputs("norvo: cannot write to standard output\n", stderr);
      return kExitUsage;
    }
    return status;
  } catch (const ClientError& e) {
    // Has to precede the std::exception handler, which would also match and lose the error's own
    // status.
    std::fprintf(stderr, "norvo: %s\n", e.what());
    return e.Status();
  } catch (const Interrupted&) {
    std::fputs("norvo: interrupted\n", stderr);
    return kExitInterrupted;
  } catch (const std::bad_alloc&) {
    std::fputs("norvo: out of memory\n", stderr);
    return kExitTransport;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "norvo: %s\n", e.what());
    return kExitTransport;
  }
}

}  // namespace norvo::client
