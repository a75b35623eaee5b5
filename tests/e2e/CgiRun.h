// Runs the service directly as a CGI program, with the variables a web server would pass
// for a request, so an end-to-end test can compare what the program wrote with what the
// client received through the web server.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "e2e/HttpClient.h"

namespace norvo::e2e {

struct CgiOutput {
  std::string raw;          // standard output, unchanged
  std::string statusText;   // after "Status: ", e.g. "200 OK"
  int status = 0;
  HttpHeaders headers;      // in order, the "Content:" line among them as ("Content", "")
  std::string body;
};

// Splits CGI output: header lines up to the first empty line, then the body.
CgiOutput ParseCgiOutput(std::string raw);

struct CgiRequest {
  std::string method = "GET";
  std::string target = "/";       // path and optional "?query", as sent on the request line
  HttpHeaders headers;            // become HTTP_* variables (Content-Type: CONTENT_TYPE)
  std::string body;
};

// The CGI variables a web server that maps the service to the server root sets for
// `request` arriving at 127.0.0.1:port (empty SCRIPT_NAME, the path as PATH_INFO).
std::map<std::string, std::string> CgiVariables(const CgiRequest& request, int port);

// Runs `exe` with those variables in `cwd` and the body on standard input.
CgiOutput RunCgi(const std::filesystem::path& exe, const CgiRequest& request, int port,
                 const std::filesystem::path& cwd);

}  // namespace norvo::e2e
