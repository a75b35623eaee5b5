// HTTP and HTTPS through libcurl: one request at a time, the body sent from a callback and
// the answer handed on in pieces as it arrives. Certificates are checked unless the user
// turns it off; Basic authentication from --user or ~/.netrc; proxies from the usual
// environment variables (http_proxy, https_proxy, no_proxy); redirects are not followed.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace norvo::client {

struct HttpSettings {
  std::string user;         // "NAME:PASSWORD"; empty: ~/.netrc, if it has the host
  std::string netrcFile;    // another .netrc
  std::string caFile;       // certificates to trust instead of the system's
  bool insecure = false;    // accept any certificate and host name
  long connectTimeout = 30;  // seconds to connect
  long idleTimeout = 60;     // seconds without a byte moving before giving up
};

// The status of the final answer (after any "100 Continue").
struct HttpStatus {
  long code = 0;
  std::string line;         // "HTTP/1.1 404 Not Found", without line end
  std::string location;     // the Location of a redirect
};

// Handed the answer's body in pieces; may throw, which ends the transfer and is raised
// from Perform.
using BodyReceiver = std::function<void(const HttpStatus& status, std::string_view piece)>;
// Fills `out` with up to `capacity` bytes of the request body; 0 at its end. May throw.
using BodySender = std::function<std::size_t(char* out, std::size_t capacity)>;
// Bytes moved so far, as libcurl counts them; totals are 0 while unknown.
struct TransferCounts {
  std::uint64_t downloadTotal = 0, downloaded = 0, uploadTotal = 0, uploaded = 0;
};
// Called often while the transfer runs; returns false to abort it (an interruption).
using TickHandler = std::function<bool(const TransferCounts& counts)>;

// Ends the transfer when a signal asked for it.
class Interrupted : public std::exception {
public:
  const char* what() const noexcept override { return "interrupted"; }
};

class HttpSession {
public:
  explicit HttpSession(HttpSettings settings);
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  ~HttpSession();

  // POST of `size` bytes from `send` with the SOAP headers.
  HttpStatus Post(const std::string& url, std::string_view soapAction, std::uint64_t size,
                  const BodySender& send, const BodyReceiver& receive, const TickHandler& tick);
  HttpStatus Get(const std::string& url, const BodyReceiver& receive, const TickHandler& tick);

private:
  struct Transfer;
  HttpStatus Perform(const std::string& url, Transfer& transfer);

  HttpSettings settings_;
  CURL* curl_;
};

}  // namespace norvo::client
