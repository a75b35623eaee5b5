// The web servers that host the service in end-to-end tests, behind one interface, and
// what each does to a CGI answer on its way to the client.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvo::e2e {

// Paths of the build and source tree, from the test program's compile definitions.
std::filesystem::path ServiceExecutable();
std::filesystem::path SourceDir();

// Runs scripts/NAME with bash; throws std::runtime_error with its output on failure.
void RunProjectScript(const std::string& name, const std::vector<std::string>& args);

struct ServerOptions {
  // The CGI program to host; the service itself by default.
  std::filesystem::path executable = ServiceExecutable();
  // Variables the program gets (web servers run CGI programs with a clean environment).
  std::vector<std::string> env{};  // NAME=VALUE
  // When set, every path asks for HTTP Basic authentication by the users of this
  // htpasswd file.
  std::filesystem::path htpasswd{};
};

// Where the web servers differ in what reaches the program and the client.
struct ServerBehaviour {
  bool passesContentLine;      // the service's empty "Content:" line reaches the client
  bool keepsReasonText;        // the status line carries the program's reason text
  bool lengthForChunkedBody;   // a chunked request body arrives with CONTENT_LENGTH
  bool keepsContentLength;     // the program's Content-Length reaches the client as is
  bool keepsHeaderOrder;       // the program's headers arrive in the order it wrote them
  bool refusesUnknownMethods;  // a method it does not know never reaches the program
};

// A web server hosting one CGI program at its root on 127.0.0.1. Start() returns once it
// answers; Stop() and the destructor end it, also when a test fails.
class WebServer {
public:
  virtual ~WebServer() = default;
  virtual std::string_view Name() const = 0;
  virtual const ServerBehaviour& Behaviour() const = 0;

  void Start(const std::filesystem::path& dataDir) { Start(dataDir, ServerOptions{}); }
  virtual void Start(const std::filesystem::path& dataDir, const ServerOptions& options) = 0;
  virtual void Stop() = 0;

  virtual int Port() const = 0;
  std::string HostHeader() const { return "127.0.0.1:" + std::to_string(Port()); }
  std::string BaseUrl() const { return "http://" + HostHeader(); }
  // What the server wrote to its error log so far (for failure messages).
  virtual std::string ErrorLog() const = 0;
};

// "lighttpd", "apache" or "nginx" running the program as a CGI program, or
// "lighttpd-fastcgi" or "apache-fastcgi" running it as a FastCGI server.
std::unique_ptr<WebServer> MakeWebServer(std::string_view name);

// Every set-up that MakeWebServer knows, for tests that run under each.
inline constexpr const char* kWebServers[] = {"lighttpd", "apache", "nginx",
                                              "lighttpd-fastcgi", "apache-fastcgi"};
// A set-up's name as a test name ("lighttpd_fastcgi", "lighttpd_apache").
inline std::string WebServerTestName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '-' || c == '+') c = '_';
  return s;
}

}  // namespace norvo::e2e
