// Windows has no libfcgi: the program is a CGI program only, and a web server that starts
// it is always answered as one.
#include "host/FastCgiServer.h"

namespace norvo {

bool StartedAsFastCgiServer() noexcept { return false; }

void ServeFastCgi(TWebApplication&) {}

}  // namespace norvo
