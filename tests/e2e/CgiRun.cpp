// Runs the service directly as a CGI program (see CgiRun.h).
#include "e2e/CgiRun.h"

#include <stdexcept>

#include "e2e/Subprocess.h"

namespace norvo::e2e {

// Runs the program once for one request and takes its answer apart. RunCgi turns the request into
// environment variables through CgiVariables, feeds the body to standard input, and hands the
// collected output to ParseCgiOutput. Header lines must end in CR LF; whatever follows the empty
// line becomes the body unchanged, even if it contains further line ends. Status is kept apart
// from the other headers, and without such a line the status stays 0.
CgiOutput ParseCgiOutput(std::string raw) {
  CgiOutput c;
  c.raw = std::move(raw);
  // Views the stored copy, because the parameter has been moved from.
  std::string_view rest(c.raw);
  for (;;) {
    size_t eol = rest.find("\r\n");
    if (eol == std::string_view::npos) throw std::runtime_error("CGI output without an empty line");
    std::string_view line = rest.substr(0, eol);
    // Consumed before the test for an empty line, so that on leaving the loop the rest starts
    // exactly at the body.
    rest.remove_prefix(eol + 2);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) throw std::runtime_error("bad CGI header line");
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (SameName(name, "Status")) {
      c.statusText = std::string(value);
      // Reads only the leading number, 200 from "200 OK", and throws if there is none.
      c.status = std::stoi(c.statusText);
    } else {
      c.headers.emplace_back(std::move(name), std::string(value));
    }
  }
  c.body = std::string(rest);
  return c;
}

std::map<std::string, std::string> CgiVariables(const CgiRequest& request, int port) {
  std::string path = request.target, query;
  if (size_t q = path.find('?'); q != std::string::npos) {
    query = path.substr(q + 1);
    path.resize(q);
  }
  std::map<std::string, std::string> env = {
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"REQUEST_METHOD", request.method},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"SERVER_NAME", "127.0.0.1"},
      {"SERVER_PORT", std::to_string(port)},
      {"SCRIPT_NAME", ""},
      {"PATH_INFO", path},
      {"QUERY_STRING", query},
      {"REQUEST_URI", request.target},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"HTTP_HOST", "127.0.0.1:" + std::to_string(port)},
      {"CONTENT_LENGTH", std::to_string(request.body.size())},
  };
  for (const auto& [name, value] : request.headers) {
    std::string var;
    // "Content-Type" becomes CONTENT_TYPE; "X-Test" becomes X_TEST and is passed as HTTP_X_TEST.
    for (char ch : name) var += ch == '-' ? '_' : char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (var == "CONTENT_TYPE")
      env[var] = value;
    else
      env["HTTP_" + var] = value;
  }
  return env;
}

CgiOutput RunCgi(const std::filesystem::path& exe, const CgiRequest& request, int port,
                 const std::filesystem::path& cwd) {
  ProcessResult r = RunProcess({exe.string()}, CgiVariables(request, port), cwd, request.body);
  if (r.exitCode != 0)
    throw std::runtime_error(exe.string() + " ended with " + std::to_string(r.exitCode));
  return ParseCgiOutput(std::move(r.out));
}

}  // namespace norvo::e2e
