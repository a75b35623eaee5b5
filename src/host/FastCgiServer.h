// The program as a FastCGI server: when the web server starts it with a listening socket
// on standard input (the convention of libfcgi's FCGX_IsCGI), it answers every request
// that arrives there exactly as the CGI program would, one at a time, with nothing of one
// request kept for the next. Built over libfcgi on POSIX systems (host/posix/); Windows
// has no libfcgi, and there the program is never a FastCGI server (host/windows/).
#pragma once

namespace norvo {

class TWebApplication;

// Whether standard input is a listening socket, not a pipe, file or connected socket.
bool StartedAsFastCgiServer() noexcept;

// Accepts and serves requests until the web server closes the socket or asks the process
// to end (SIGTERM or SIGUSR1: at once when idle, else after the current request), or
// until a request leaves the process unable to serve another.
void ServeFastCgi(TWebApplication& application);

}  // namespace norvo
