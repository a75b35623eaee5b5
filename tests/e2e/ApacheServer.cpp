// Runs the service under a private Apache httpd for end-to-end tests (see ApacheServer.h).
#include "e2e/ApacheServer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace norvo::e2e {
namespace fs = std::filesystem;

namespace {

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kRunUser = "nobody";
constexpr const char* kRunGroup = "nogroup";

}  // namespace

const ServerBehaviour& ApacheServer::Behaviour() const {
  static const ServerBehaviour behaviour{
      .passesContentLine = true,
      .keepsReasonText = true,
      .lengthForChunkedBody = false,
      // Apache sends its own length when it has the whole answer as the headers go out,
      // otherwise chunked framing (or, to HTTP/1.0 clients, none: it closes the connection).
      .keepsContentLength = false,
      .keepsHeaderOrder = false,  // e.g. Content-Type comes last
      .refusesUnknownMethods = false,
  };
  return behaviour;
}

void ApacheServer::Start(const fs::path& dataDir, const Options& options) {
  if (access(kApache, X_OK) != 0 || !fs::exists("/usr/lib/apache2/modules/mod_cgi.so"))
    throw std::runtime_error("apache2 is not installed: bash scripts/install-deps.sh installs apache2-bin");
  if (fastcgi_ && !fs::exists("/usr/lib/apache2/modules/mod_fcgid.so"))
    throw std::runtime_error("mod_fcgid is not installed: bash scripts/install-deps.sh installs libapache2-mod-fcgid");
  std::string failure;
  for (int attempt = 0; attempt < 5; ++attempt)
    if (TryStart(dataDir, options, failure)) return;
  throw std::runtime_error("apache did not start: " + failure);
}

bool ApacheServer::TryStart(const fs::path& dataDir, const Options& options, std::string& failure) {
  NewConfigDir();
  port_ = PickPort();

  // A copy of the program, so that the request account can reach it wherever the build
  // is, with the administration file that may stand beside it.
  const fs::path exe = dir_->Path() / "bin" / options.executable.filename();
  fs::create_directories(exe.parent_path());
  fs::permissions(exe.parent_path(), fs::perms(0755));
  fs::copy_file(options.executable, exe);
  fs::permissions(exe, fs::perms(0755));
  const std::string admin = options.executable.stem().string() + "_WSDLADMIN.INI";
  if (fs::exists(options.executable.parent_path() / admin))
    fs::copy_file(options.executable.parent_path() / admin, exe.parent_path() / admin);
  if (geteuid() == 0) {
    passwd* pw = getpwnam(kRunUser);
    group* gr = getgrnam(kRunGroup);
    if (!pw || !gr) throw std::runtime_error("no account nobody/nogroup to serve requests");
    if (chown(dataDir.c_str(), pw->pw_uid, gr->gr_gid) != 0)
      throw std::runtime_error("cannot give the data folder to nobody: " + std::string(strerror(errno)));
  }

  std::vector<std::string> args = {"--exe", exe.string(), "--data", fs::absolute(dataDir).string(),
                                   "--port", std::to_string(port_), "--dir", dir_->Path().string(),
                                   "--user", kRunUser, "--group", kRunGroup};
  if (!options.htpasswd.empty()) {
    args.push_back("--htpasswd");
    args.push_back(fs::absolute(options.htpasswd).string());
  }
  for (const std::string& e : options.env) {
    args.push_back("--env");
    args.push_back(e);
  }
  if (fastcgi_) args.push_back("--fastcgi");
  RunProjectScript("apache-conf.sh", args);

  const fs::path pidFile = dir_->Path() / "httpd.pid";
  process_.Start({.argv = {kApache, "-f", (dir_->Path() / "httpd.conf").string(), "-DFOREGROUND"},
                  .env = {},
                  .output = dir_->Path() / "output.log"});
  // Apache binds the port before it writes its pid file; it ends at once if the port is
  // taken. So: pid file while running means the port is ours.
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(30);
  while (process_.Running() && !fs::exists(pidFile) && steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  if (process_.Running() && fs::exists(pidFile)) return true;

  failure = StartOutput();
  Stop();
  return false;
}

}  // namespace norvo::e2e
