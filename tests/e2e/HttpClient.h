// A small HTTP/1.1 client over a raw loopback socket for the end-to-end tests: it shows
// the status line and the headers exactly as a client receives them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvo::e2e {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  std::string raw;         // every byte received, unchanged
  std::string statusLine;  // e.g. "HTTP/1.1 200 OK", without CR LF
  std::string version;     // "HTTP/1.1"
  int status = 0;
  std::string reason;      // text after the code, possibly empty
  HttpHeaders headers;     // in the order received; values without surrounding blanks
  std::string body;        // after removing chunked framing
  bool chunked = false;    // the body came with Transfer-Encoding: chunked

  // The first header of that name (names compare ignoring case), if any.
  std::optional<std::string> Header(std::string_view name) const;
  size_t HeaderCount(std::string_view name) const;
};

// Sends one request to 127.0.0.1:port and reads the answer up to the closed connection.
// Adds "Host: 127.0.0.1:port" and "Connection: close" unless given, and a Content-Length
// for a body (or for POST and PUT) unless Content-Length or Transfer-Encoding is given.
// Throws std::runtime_error when the connection fails or times out (30 s of silence).
HttpResponse HttpRequest(int port, std::string_view method, std::string_view target,
                         const HttpHeaders& headers = {}, std::string_view body = {});
HttpResponse HttpGet(int port, std::string_view target, const HttpHeaders& headers = {});
HttpResponse HttpPost(int port, std::string_view target, const HttpHeaders& headers,
                      std::string_view body);

// Sends the bytes of `request` as they are and returns every byte received until the
// server closes the connection.
std::string HttpExchange(int port, std::string_view request);

// Splits a received answer; `headRequest` says that no body follows the headers.
HttpResponse ParseHttpResponse(std::string raw, bool headRequest = false);

bool SameName(std::string_view a, std::string_view b);

}  // namespace norvo::e2e
