// FastCGI request loop over libfcgi: each request gets its own environment, its body as
// the input source, and its output and error streams as sinks; what one request allocated
// is gone before the next is accepted. Two things serve every request: the web module,
// whose settings never change once it is built from its description and which forgets
// each request when its dispatch ends, and the XML parser, reset to its state as created
// after each document.
#include "host/FastCgiServer.h"

#include <fcgiapp.h>
#include <malloc.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "host/CGIEnvironment.h"
#include "host/posix/FastCgiStreams.h"
#include "host/WebApplication.h"
#include "platform/ErrorLog.h"
#include "xml/XmlParserReuse.h"

namespace norvo {

namespace {

volatile sig_atomic_t idle = 1;
volatile sig_atomic_t stopRequested = 0;

// A web server ends its FastCGI processes with SIGTERM (Apache, lighttpd) or SIGUSR1
// (libfcgi's own convention). An idle process has nothing to finish; a busy one ends its
// answer first.
extern "C" void OnStopSignal(int) {
  if (idle) _exit(0);
  stopRequested = 1;
  FCGX_ShutdownPending();
}

void InstallStopHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &OnStopSignal;
  // A request under way goes on undisturbed: its reads and writes restart.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGUSR1, &action, nullptr);
}

void WriteToRequestErrorStream(void* context, std::string_view line) noexcept {
  auto* stream = static_cast<FCGX_Stream*>(context);
  FCGX_PutStr(line.data(), static_cast<int>(line.size()), stream);
  FCGX_PutChar('\n', stream);
}

// Serves one accepted request. False when the process cannot be trusted with another.
bool ServeRequest(TWebApplication& application, FCGX_Request& request) noexcept {
  TErrorLogTarget errorLog(&WriteToRequestErrorStream, request.err);
  TFcgxInput input(request.in);
  TFcgxOutput output(request.out);
  bool recovered = true;
  try {
    // libfcgi keeps the parameters until the request is finished.
    const TCGIEnvironment environment = TCGIEnvironment::Borrowing(request.envp);
    application.Run(environment, input, output);
  } catch (...) {
    // Not even the request's variables could be held: answer as the CGI program does,
    // and leave the next request to a fresh process.
    AnswerCurrentException(output);
    WriteErrorLine("NorvoTransferWS: ending the FastCGI process after a failed request");
    recovered = false;
  }
  return recovered;
}

}  // namespace

bool StartedAsFastCgiServer() noexcept {
  struct stat status;
  if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  sockaddr_storage peer;
  socklen_t length = sizeof peer;
  errno = 0;
  return ::getpeername(STDIN_FILENO, reinterpret_cast<sockaddr*>(&peer), &length) != 0 &&
         errno == ENOTCONN;
}

void ServeFastCgi(TWebApplication& application) {
  ::signal(SIGPIPE, SIG_IGN);  // a client that went away fails the write instead
  ::signal(SIGXFSZ, SIG_IGN);  // an Upload past the file size limit fails its write
  // Large buffers (bodies, transfer pieces) come from and go back to the system, so the
  // process returns to its size between requests; glibc would otherwise raise this
  // threshold after the first large free and keep later large buffers on its heap.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  if (FCGX_Init() != 0) return;
  InstallStopHandlers();
  FCGX_Request request;
  if (FCGX_InitRequest(&request, STDIN_FILENO, 0) != 0) return;
  // The requests' parses share one XML parser, reset after each.
  XmlParserReuse parserReuse;
  while (!stopRequested) {
    idle = 1;
    if (FCGX_Accept_r(&request) < 0) break;
    idle = 0;
    const bool recovered = ServeRequest(application, request);
    FCGX_Finish_r(&request);
    if (!recovered) break;
  }
  idle = 1;
  FCGX_Free(&request, 1);
}

}  // namespace norvo

// The statically linked program wraps libfcgi's one use of gethostbyname (opening a socket
// by host name, which this program never does) to this stub; see CMakeLists.txt.
extern "C" hostent* __wrap_gethostbyname(const char*) {
  h_errno = HOST_NOT_FOUND;
  return nullptr;
}
