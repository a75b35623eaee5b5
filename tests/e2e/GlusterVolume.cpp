// A private GlusterFS cluster for the scale-out test (see GlusterVolume.h).
#include "e2e/GlusterVolume.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/SoapCalls.h"

namespace norvo::e2e {
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr const char* kGlusterd = "/usr/sbin/glusterd";
constexpr const char* kGluster = "/usr/sbin/gluster";
constexpr const char* kGlusterfs = "/usr/sbin/glusterfs";
constexpr int kManagementPort = 24007;
// What this test's glusterd is started with; another run's glusterd is waited for.
constexpr const char* kOwnFolderPrefix = "norvo-e2e-gluster";

bool PortAnswers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return connected;
}

// The arguments of process `pid`, empty when it has gone.
std::vector<std::string> CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

bool Mentions(const std::vector<std::string>& args, std::string_view text) {
  for (const std::string& a : args)
    if (a.find(text) != std::string::npos) return true;
  return false;
}

// Whether any glusterd started by another run of this test is alive.
bool OwnGlusterdRunning() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> args = CommandLine(pid_t(std::stol(name)));
    if (!args.empty() && fs::path(args[0]).filename() == "glusterd" &&
        Mentions(args, std::string("/tmp/") + kOwnFolderPrefix))
      return true;
  }
  return false;
}

// Ends process `pid` if its command line still names `mark` (it may have gone and its
// number been reused): SIGTERM, then SIGKILL after a few seconds.
void EndProcess(pid_t pid, const std::string& mark, int signal = SIGTERM) {
  if (!Mentions(CommandLine(pid), mark)) return;
  kill(pid, signal);
  if (!Await(seconds(5), [&] { return !Mentions(CommandLine(pid), mark); })) kill(pid, SIGKILL);
  Await(seconds(5), [&] { return !Mentions(CommandLine(pid), mark); });
}

std::string ArgumentAfter(const std::vector<std::string>& args, std::string_view option) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) return args[i + 1];
  return {};
}

pid_t ReadPid(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  in >> pid;
  return pid_t(pid);
}

bool IsMounted(const fs::path& where) {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point == where.string() && line.find(" - fuse.glusterfs ") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool GlusterVolume::Start() {
  for (const char* program : {kGlusterd, kGluster, kGlusterfs})
    if (access(program, X_OK) != 0)
      throw std::runtime_error(std::string(program) +
                               " is not installed: bash scripts/install-deps.sh installs glusterfs-server "
                               "glusterfs-client");
  if (geteuid() != 0) {
    unavailable_ = "GlusterFS bricks and FUSE mounts need root";
    return false;
  }
  if (int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC); fuse >= 0) {
    close(fuse);
  } else {
    unavailable_ = std::string("no FUSE on this machine: /dev/fuse: ") + strerror(errno);
    return false;
  }
  // The command line refuses "localhost" and 127.0.0.1 as a brick's host; the machine's
  // own name does, when it leads to this machine.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  bool loopback = false;
  if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
    for (addrinfo* a = found; a; a = a->ai_next)
      loopback |= reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    freeaddrinfo(found);
  }
  if (!loopback) {
    unavailable_ = std::string("the host name \"") + name + "\" does not resolve to 127.0.0.1 (/etc/hosts)";
    return false;
  }
  host_ = name;
  if (!AwaitPortFree()) return false;

  dir_ = std::make_unique<TempDir>(kOwnFolderPrefix);
  const fs::path& base = dir_->Path();
  for (const char* sub : {"work", "run", "log"}) fs::create_directory(base / sub);
  for (int i = 0; i < 2; ++i) {
    bricks_.push_back(base / ("brick" + std::to_string(i)));
    mounts_.push_back(base / ("machine" + std::to_string(i)));
    fs::create_directory(bricks_.back());
    fs::create_directory(mounts_.back());
  }
  std::ofstream(base / "glusterd.vol") << "volume management\n"
                                       << "  type mgmt/glusterd\n"
                                       << "  option working-directory " << (base / "work").string() << "\n"
                                       << "  option run-directory " << (base / "run").string() << "\n"
                                       << "  option glusterd-sockfile " << (base / "run/glusterd.socket").string() << "\n"
                                       << "  option transport-type socket\n"
                                       << "  option transport.socket.bind-address 127.0.0.1\n"
                                       << "  option transport.socket.listen-port " << kManagementPort << "\n"
                                       << "  option transport.socket.read-fail-log off\n"
                                       << "  option ping-timeout 0\n"
                                       << "  option event-threads 1\n"
                                       << "end-volume\n";
  glusterd_.Start({.argv = {kGlusterd, "-N", "-f", (base / "glusterd.vol").string(), "-l",
                            (base / "log/glusterd.log").string(), "--log-level=INFO"},
                   .env = {},
                   .output = base / "log/glusterd.out"});
  const fs::path socket = base / "run/glusterd.socket";
  if (!Await(seconds(30), [&] {
        if (!glusterd_.Running()) return true;
        return fs::exists(socket) && RunProcess({kGluster, "--glusterd-sock=" + socket.string(), "--mode=script",
                                                 "volume", "list"},
                                                CurrentEnvironment(), base)
                                             .exitCode == 0;
      }) ||
      !glusterd_.Running())
    throw std::runtime_error("glusterd did not start: " + ReadFile(base / "log/glusterd.log").substr(0, 2000));

  try {
    Cli({"volume", "create", volume_, "replica", "2", host_ + ":" + bricks_[0].string(),
         host_ + ":" + bricks_[1].string(), "force"});
  } catch (const std::runtime_error& e) {
    // Bricks keep their identity in trusted.* extended attributes, which some file systems
    // (or containers) do not allow on /tmp.
    if (std::string(e.what()).find("xtended attribute") == std::string::npos) throw;
    unavailable_ = e.what();
    return false;
  }
  // Client-side caches that could hand a machine the size or content it kept of a file
  // that the other machine has since replaced (the deployment the README recommends).
  for (const char* cache : {"performance.quick-read", "performance.io-cache", "performance.read-ahead",
                            "performance.stat-prefetch", "performance.open-behind"})
    Cli({"volume", "set", volume_, cache, "off"});
  Cli({"volume", "start", volume_});
  // A container may have /dev/fuse but refuse the mount itself.
  try {
    MountAt(mounts_[0], clients_[0]);
  } catch (const std::runtime_error& e) {
    unavailable_ = e.what();
    return false;
  }
  MountAt(mounts_[1], clients_[1]);
  return true;
}

bool GlusterVolume::AwaitPortFree() {
  if (!PortAnswers(kManagementPort)) return true;
  // Another run of this test ends its glusterd within its own time limit.
  if (OwnGlusterdRunning() && Await(minutes(5), [] { return !PortAnswers(kManagementPort); })) return true;
  unavailable_ = "a glusterd that this test did not start listens on 127.0.0.1:24007; the test does not "
                 "disturb it";
  return false;
}

void GlusterVolume::MountAt(const fs::path& where, ChildProcess& client) {
  const std::string log = (dir_->Path() / "log" / (where.filename().string() + ".log")).string();
  client.Start({.argv = {kGlusterfs, "-N", "--volfile-server=127.0.0.1", "--volfile-id=" + volume_, "-l", log,
                         where.string()},
                .env = {},
                .output = dir_->Path() / "log" / (where.filename().string() + ".out")});
  if (!Await(seconds(30), [&] { return !client.Running() || IsMounted(where); }) || !client.Running())
    throw std::runtime_error("mounting the volume at " + where.string() + " failed: " + ReadFile(log).substr(0, 2000));
}

std::string GlusterVolume::Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kGluster, "--glusterd-sock=" + (dir_->Path() / "run/glusterd.socket").string(),
                                   "--mode=script"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = RunProcess(argv, CurrentEnvironment(), dir_->Path());
  if (r.exitCode != 0) {
    std::string command;
    for (const std::string& a : args) command += " " + a;
    throw std::runtime_error("gluster" + command + " failed (" + std::to_string(r.exitCode) + "): " + r.out);
  }
  return r.out;
}

std::vector<pid_t> GlusterVolume::ServerPids() const {
  // The bricks' and the self-heal daemon's pid files, in the run folder.
  std::vector<pid_t> pids;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir_->Path() / "run", ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->path().extension() == ".pid") pids.push_back(ReadPid(it->path()));
  return pids;
}

bool GlusterVolume::Online(int brick) {
  const std::string status = Cli({"volume", "status", volume_, host_ + ":" + bricks_.at(size_t(brick)).string(), "detail"});
  const size_t online = status.find("Online");
  return online != std::string::npos && status.find(": Y", online) == status.find(':', online);
}

void GlusterVolume::KillBrick(int brick) {
  for (pid_t pid : ServerPids()) {
    const std::vector<std::string> args = CommandLine(pid);
    if (ArgumentAfter(args, "--brick-name") == bricks_.at(size_t(brick)).string()) {
      EndProcess(pid, bricks_[size_t(brick)].string(), SIGKILL);
      // glusterd starts a brick again only once it has seen it go.
      if (!Await(seconds(30), [&] { return !Online(brick); }))
        throw std::runtime_error("glusterd still shows the killed brick " + bricks_[size_t(brick)].string());
      return;
    }
  }
  throw std::runtime_error("no server process for brick " + bricks_.at(size_t(brick)).string());
}

void GlusterVolume::RestartBricks() {
  // glusterd may still take a killed brick's pid file for a running brick: ask until the
  // bricks are online.
  if (!Await(seconds(60), [&] {
        Cli({"volume", "start", volume_, "force"});
        return Online(0) && Online(1);
      }))
    throw std::runtime_error("the bricks did not start again");
}

milliseconds GlusterVolume::AwaitHealed(seconds limit) {
  const auto start = steady_clock::now();
  // A brick keeps a name in its index of pending heals for every file its partner missed;
  // the index is empty on both when the self-heal is done.
  auto pending = [&] {
    size_t entries = 0;
    for (const fs::path& brick : bricks_) {
      std::error_code ec;
      for (auto it = fs::directory_iterator(brick / ".glusterfs/indices/xattrop", ec); !ec && it != fs::end(it);
           it.increment(ec))
        if (it->path().filename().string().rfind("xattrop-", 0) != 0) ++entries;
    }
    return entries;
  };
  // The heal starts once the restarted brick is connected again.
  std::string refused;
  if (!Await(limit, [&] {
        try {
          Cli({"volume", "heal", volume_});
          return true;
        } catch (const std::runtime_error& e) {
          refused = e.what();
          return false;
        }
      }))
    throw std::runtime_error(refused);
  if (!Await(limit, [&] { return pending() == 0; }))
    throw std::runtime_error("the volume did not heal within " + std::to_string(limit.count()) + " s");
  return duration_cast<milliseconds>(steady_clock::now() - start);
}

void GlusterVolume::Stop() {
  if (!dir_) return;
  const std::string mark = dir_->Path().string();
  bool unmounted = true;
  for (int i = 0; i < 2 && size_t(i) < mounts_.size(); ++i) {
    if (IsMounted(mounts_[size_t(i)]) && umount2(mounts_[size_t(i)].c_str(), 0) != 0 &&
        umount2(mounts_[size_t(i)].c_str(), MNT_DETACH) != 0)
      unmounted = false;
    clients_[i].Stop();
  }
  // The bricks and the self-heal daemon run on their own, detached from glusterd: by the
  // PIDs in their pid files, once their command lines show they are this cluster's. Their
  // sockets and the bricks' logs are named after them, outside the temporary folder.
  std::vector<std::string> leftovers;
  for (pid_t pid : ServerPids()) {
    const std::vector<std::string> args = CommandLine(pid);
    if (!Mentions(args, mark)) continue;
    if (std::string socket = ArgumentAfter(args, "-S"); !socket.empty()) leftovers.push_back(socket);
    if (std::string log = ArgumentAfter(args, "-l"); log.find(fs::path(mark).filename().string()) != std::string::npos)
      leftovers.push_back(log);
    EndProcess(pid, mark);
  }
  glusterd_.Stop();
  for (const std::string& file : leftovers) unlink(file.c_str());
  // A mount that could not be undone keeps the folder, rather than removing through it.
  if (unmounted)
    dir_.reset();
  else
    (void)dir_.release();
}

}  // namespace norvo::e2e
