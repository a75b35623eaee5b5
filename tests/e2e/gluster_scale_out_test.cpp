// Two machines on one GlusterFS volume behind a load balancer: a private glusterd, a
// replica-2 volume mounted twice (each mount one "machine"), one lighttpd per mount
// serving the service as CGI or as FastCGI, and nginx in front (GlusterVolume.h,
// NginxBalancer.h). The cluster is started once for all cases; each case starts its own
// web servers on a fresh folder of the volume. Checked: the share locks hold across the
// machines; a file replaced on one machine is whole and current on the other at once (no
// stale-name fault); many clients through both machines see only whole versions and the
// in-use fault; an Upload killed or abandoned on either machine leaves the target whole and
// nothing behind; a machine stopped mid-Download cuts that answer and the other serves the
// next requests; a brick killed during Uploads loses no acknowledged Upload.
// Registered as one ctest test, e2e.GlusterScaleOut (tests/CMakeLists.txt); skipped where
// there is no FUSE or another glusterd holds its port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "e2e/Base64.h"
#include "e2e/GlusterVolume.h"
#include "e2e/HttpClient.h"
#include "e2e/LighttpdServer.h"
#include "e2e/NginxBalancer.h"
#include "e2e/SoapCalls.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* kInUse = "The file is in use by another process";

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The bytes of one version: a header that names it, then `length` bytes of its own.
std::string Version(int writer, int seq, size_t length) {
  std::string bytes = "version " + std::to_string(writer) + " " + std::to_string(seq) + " " + std::to_string(length) + "\n";
  uint64_t state = Mix(uint64_t(writer) << 32 | uint64_t(seq));
  for (size_t i = 0; i < length; ++i) {
    if (i % 8 == 0) state = Mix(state);
    bytes += char(state >> (8 * (i % 8)));
  }
  return bytes;
}

// Which version `bytes` is, when it is exactly one.
std::optional<std::pair<int, int>> Identify(const std::string& bytes) {
  int writer = -1, seq = -1;
  size_t length = 0;
  if (std::sscanf(bytes.c_str(), "version %d %d %zu\n", &writer, &seq, &length) != 3) return std::nullopt;
  if (bytes != Version(writer, seq, length)) return std::nullopt;
  return std::pair{writer, seq};
}

std::string UploadCall(const std::string& arq, const std::string& bytes) {
  return Call("Upload", "<Arq xsi:type=\"xsd:string\">" + arq + "</Arq><Data xsi:type=\"xsd:base64Binary\">" +
                            EncodeBase64(bytes) + "</Data>");
}
std::string DownloadCall(const std::string& arq) {
  return Call("Download", "<Arq xsi:type=\"xsd:string\">" + arq + "</Arq>");
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return {};
  const size_t end = text.find(close, start + open.size());
  return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

// What an answer was: done (with the downloaded bytes), a fault (its text), or broken.
struct Answer {
  bool done = false;
  std::string fault;
  std::string bytes;
};

Answer Read(const HttpResponse& r, const char* operation) {
  Answer a;
  if (r.body.find("faultstring") != std::string::npos) {
    a.fault = Between(r.body, "<faultstring>", "</faultstring>");
  } else if (r.status == 200 && r.body.find(std::string("<NS1:") + operation + "Response") != std::string::npos) {
    a.done = true;
    // The Base64 text of "return", without the character references of its line ends.
    const size_t open = r.body.find("<return");
    const size_t start = open == std::string::npos ? open : r.body.find('>', open);
    const size_t end = start == std::string::npos ? start : r.body.find("</return>", start);
    std::string text;
    for (size_t at = start + 1; end != std::string::npos && at < end;) {
      const size_t ref = std::min(r.body.find("&#13;", at), end);
      text.append(r.body, at, ref - at);
      at = ref + 5;
    }
    a.bytes = DecodeBase64(text);
  } else {
    a.fault = "status " + std::to_string(r.status) + ": " + r.body.substr(0, 300);
  }
  return a;
}

Answer Upload(int port, const std::string& arq, const std::string& bytes) {
  return Read(HttpPost(port, "/soap/INorvoTransfer", ActionFor("Upload"), UploadCall(arq, bytes)), "Upload");
}
Answer Download(int port, const std::string& arq) {
  return Read(HttpPost(port, "/soap/INorvoTransfer", ActionFor("Download"), DownloadCall(arq)), "Download");
}

bool IsInUseFault(const std::string& fault) {
  return fault.size() > std::strlen(kInUse) && fault.compare(fault.size() - std::strlen(kInUse), std::string::npos, kInUse) == 0;
}

// Names in `dir` that an Upload leaves while it writes (".NAME." + random characters).
std::set<std::string> TemporaryNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const std::string& name : Names(dir))
    if (name.front() == '.') names.insert(name);
  return names;
}

// An Upload served by the program as one CGI process in a machine's data folder, its
// request body fed by the test: in progress until the test sends the rest, or stopped by
// a signal as a web server stops it.
class PendingUpload {
public:
  PendingUpload(const fs::path& dataDir, const std::string& arq, const std::string& bytes)
      : dataDir_(dataDir), arq_(arq) {
    body_ = UploadCall(arq, bytes);
    const std::string length = "CONTENT_LENGTH=" + std::to_string(body_.size());
    std::vector<std::string> env = {"REQUEST_METHOD=POST", "PATH_INFO=/soap/INorvoTransfer", "CONTENT_TYPE=text/xml",
                                    "SERVER_PROTOCOL=HTTP/1.1", length,
                                    "HTTP_SOAPACTION=\"urn:NorvoTransferIntf-INorvoTransfer#Upload\""};
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string exe = ServiceExecutable().string();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // As a web server starts a CGI program: the stop signals at their defaults.
      for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (chdir(dataDir.c_str()) != 0) _exit(127);
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // Everything but the last part of the data: the program holds the target and writes.
    Send(0, body_.size() / 2);
  }
  PendingUpload(const PendingUpload&) = delete;
  PendingUpload& operator=(const PendingUpload&) = delete;
  ~PendingUpload() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }

  // Whether the program holds the target by now: its temporary file is there.
  bool AwaitHolding() {
    const std::string prefix = "." + arq_ + ".";
    return Await(seconds(30), [&] {
      for (const std::string& name : TemporaryNames(dataDir_))
        if (name.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }

  // Sends the rest and returns the answer.
  Answer Finish() {
    Send(body_.size() / 2, body_.size());
    close(input_);
    input_ = -1;
    std::string answer;
    char buffer[65536];
    for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
    const int status = Wait();
    HttpResponse r;
    r.status = status == 0 ? 200 : 0;
    r.body = answer;
    return Read(r, "Upload");
  }

  // Sends `signal` and returns how the process ended (its wait status).
  int Stop(int signal) {
    kill(pid_, signal);
    return Wait();
  }

private:
  void Send(size_t from, size_t to) {
    for (size_t at = from; at < to;) {
      const ssize_t n = write(input_, body_.data() + at, to - at);
      if (n <= 0) throw std::runtime_error("feeding the CGI process failed");
      at += size_t(n);
    }
  }
  // How the process ended; one that is still there after a minute is killed.
  int Wait() {
    int status = -1;
    if (!Await(seconds(60), [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return status;
  }

  fs::path dataDir_;
  std::string arq_, body_;
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
};

// The cluster, shared by every case of the suite.
std::unique_ptr<GlusterVolume> cluster;
std::string clusterProblem;  // why it could not start: the cases fail with this
std::string clusterSkip;     // why it cannot run here: the cases are skipped

// The cases run as CGI (false) and as FastCGI (true).
class GlusterScaleOut : public ::testing::TestWithParam<bool> {
public:
  static void SetUpTestSuite() {
    cluster = std::make_unique<GlusterVolume>();
    try {
      if (!cluster->Start()) clusterSkip = cluster->Unavailable();
    } catch (const std::exception& e) {
      clusterProblem = e.what();
    }
    if (!clusterSkip.empty() || !clusterProblem.empty()) cluster.reset();
  }
  static void TearDownTestSuite() { cluster.reset(); }

protected:
  void SetUp() override {
    if (!clusterSkip.empty()) GTEST_SKIP() << clusterSkip;
    ASSERT_TRUE(clusterProblem.empty()) << clusterProblem;
    const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder_ = "case-" + std::to_string(++cases_);
    ASSERT_TRUE(fs::create_directory(cluster->Mount(0) / folder_)) << name;
    for (int m = 0; m < 2; ++m) {
      web_[m] = std::make_unique<LighttpdServer>(GetParam());
      web_[m]->Start(Data(m));
    }
    balancer_.Start(web_[0]->Port(), web_[1]->Port());
  }
  void TearDown() override {
    balancer_.Stop();
    for (auto& web : web_)
      if (web) web->Stop();
  }

  // Machine `m`'s view of the case's folder.
  fs::path Data(int m) const { return cluster->Mount(m) / folder_; }
  int Port(int m) const { return web_[m]->Port(); }
  std::string Shown(int m, const std::string& name) const { return (Data(m) / name).string(); }

  static inline int cases_ = 0;
  std::string folder_;
  std::unique_ptr<LighttpdServer> web_[2];
  NginxBalancer balancer_;
};

// An Upload in progress on machine 0 holds the file for both machines: machine 1's
// Download and Upload get the in-use fault, and once it is done machine 1 serves the new
// version at once.
TEST_P(GlusterScaleOut, UploadInProgressOnOneMachineHoldsTheFileOnTheOther) {
  ASSERT_TRUE(Upload(Port(0), "held.bin", Version(0, 0, 1000)).done);
  const std::string next = Version(0, 1, 3 << 20);
  PendingUpload holder(Data(0), "held.bin", next);
  ASSERT_TRUE(holder.AwaitHolding()) << "the Upload on machine 0 did not start";
  const Answer download = Download(Port(1), "held.bin");
  EXPECT_EQ(download.fault, "Cannot open file \"" + Shown(1, "held.bin") + "\". " + kInUse);
  const Answer upload = Upload(Port(1), "held.bin", Version(1, 1, 10));
  EXPECT_EQ(upload.fault, "Cannot create file \"" + Shown(1, "held.bin") + "\". " + kInUse);
  const Answer done = holder.Finish();
  ASSERT_TRUE(done.done) << done.fault;
  const Answer after = Download(Port(1), "held.bin");
  ASSERT_TRUE(after.done) << after.fault;
  EXPECT_TRUE(after.bytes == next) << "machine 1 got another version";
}

// The other machine used the file just before it was replaced, so it still knows the old
// name: its Download and its Upload get the new version, whole, with no fault.
TEST_P(GlusterScaleOut, FileReplacedOnOneMachineIsWholeOnTheOtherAtOnce) {
  constexpr int kRounds = 20;
  ASSERT_TRUE(Upload(Port(0), "shared.txt", Version(0, 0, 100)).done);
  int faults = 0;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE(round);
    const int writer = round % 2, reader = 1 - writer;
    const Answer before = Download(Port(reader), "shared.txt");
    EXPECT_TRUE(before.done) << before.fault;
    const std::string bytes = Version(writer, round, 1000 + size_t(round));
    const Answer written = Upload(Port(writer), "shared.txt", bytes);
    ASSERT_TRUE(written.done) << written.fault;
    const Answer read = Download(Port(reader), "shared.txt");
    faults += !read.done;
    EXPECT_EQ(read.fault, "");
    EXPECT_TRUE(read.bytes == bytes) << "not the version just written";
    const Answer write = Upload(Port(reader), "shared.txt", Version(reader, round, 10));
    faults += !write.done;
    EXPECT_EQ(write.fault, "");
  }
  std::cout << "replaced on one machine, used on the other: " << 2 * kRounds << " requests, " << faults
            << " faults\n";
}

// Many clients upload and download one file through the balancer, so through both
// machines: every answer is a whole version or the in-use fault, never a stale name.
TEST_P(GlusterScaleOut, ClientsThroughBothMachinesSeeOnlyWholeVersions) {
  constexpr int kClients = 12, kOperations = 25;
  ASSERT_TRUE(Upload(Port(0), "contended.bin", Version(0, 0, 5000)).done);
  std::mutex mutex;
  std::set<std::pair<int, int>> acknowledged{{0, 0}}, downloaded;
  std::vector<std::string> problems;
  std::atomic<int> uploads{0}, downloads{0}, uploadsInUse{0}, downloadsInUse{0}, otherFaults{0};
  std::map<std::string, int> byMachine;
  auto client = [&](int writer) {
    uint64_t rng = Mix(uint64_t(writer) * 7919);
    for (int seq = 1; seq <= kOperations; ++seq) {
      rng = Mix(rng);
      try {
        if (rng % 2) {
          const Answer a = Upload(balancer_.Port(), "contended.bin", Version(writer, seq, (rng >> 8) % 65536));
          if (a.done) {
            ++uploads;
            std::lock_guard lock(mutex);
            acknowledged.insert({writer, seq});
          } else if (IsInUseFault(a.fault)) {
            ++uploadsInUse;
          } else {
            ++otherFaults;
            std::lock_guard lock(mutex);
            problems.push_back("upload: " + a.fault);
          }
        } else {
          const Answer a = Download(balancer_.Port(), "contended.bin");
          if (a.done) {
            ++downloads;
            std::optional<std::pair<int, int>> version = Identify(a.bytes);
            std::lock_guard lock(mutex);
            if (version)
              downloaded.insert(*version);
            else
              problems.push_back("download: not a whole version (" + std::to_string(a.bytes.size()) + " bytes)");
          } else if (IsInUseFault(a.fault)) {
            ++downloadsInUse;
          } else {
            ++otherFaults;
            std::lock_guard lock(mutex);
            problems.push_back("download: " + a.fault);
          }
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        problems.push_back(e.what());
      }
    }
  };
  std::vector<std::jthread> clients;
  for (int writer = 1; writer <= kClients; ++writer) clients.emplace_back(client, writer);
  for (std::jthread& t : clients) t.join();

  std::cout << (GetParam() ? "FastCGI" : "CGI") << ": " << kClients * kOperations << " requests through both machines: uploads "
            << uploads << " (in use " << uploadsInUse << "), downloads " << downloads << " (in use " << downloadsInUse
            << "), other faults " << otherFaults << "\n";
  std::string shown;
  for (size_t i = 0; i < problems.size() && i < 10; ++i) shown += "\n  " + problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << shown;
  for (const auto& version : downloaded)
    EXPECT_TRUE(acknowledged.count(version)) << "downloaded a version whose upload failed";
  EXPECT_GT(uploads, 0);
  EXPECT_GT(downloads, 0);
  const Answer left = Download(Port(1), "contended.bin");
  const std::optional<std::pair<int, int>> last = Identify(left.bytes);
  ASSERT_TRUE(last) << "the file left is not a whole version";
  EXPECT_TRUE(acknowledged.count(*last));
  EXPECT_EQ(TemporaryNames(Data(0)), std::set<std::string>{});
}

// An Upload whose process is ended by a signal (as a web server ends it), or whose client
// goes away after sending it, on either machine: the target stays whole, nothing is left.
// The file is read through the same machine's mount: a plain read through the other one
// may still give the content it cached a moment before (GlusterFS's quick-read).
TEST_P(GlusterScaleOut, KilledOrAbandonedUploadLeavesTargetWholeAndNothingBehind) {
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE("machine " + std::to_string(m));
    const std::string old = Version(m, 0, 2000);
    const Answer first = Upload(Port(m), "target.bin", old);
    ASSERT_TRUE(first.done) << first.fault;
    for (int signal : {SIGTERM, SIGHUP}) {
      PendingUpload upload(Data(m), "target.bin", Version(m, signal, 2 << 20));
      ASSERT_TRUE(upload.AwaitHolding());
      const int status = upload.Stop(signal);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(TemporaryNames(Data(m)), std::set<std::string>{});
      EXPECT_TRUE(ReadFile(Data(m) / "target.bin") == old);
    }
    // The whole request sent, the connection closed at once: the web server ends the
    // request whenever it notices.
    const std::string large = Version(m, 99, 24 << 20);
    const std::string body = UploadCall("target.bin", large);
    {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(uint16_t(Port(m)));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      const std::string head = "POST /soap/INorvoTransfer HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                               "SOAPAction: \"urn:NorvoTransferIntf-INorvoTransfer#Upload\"\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
      const std::string request = head + body;
      for (size_t at = 0; at < request.size();) {
        const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        at += size_t(n);
      }
      // Gone once the program writes the new content (unless it is done before we see it).
      Await(seconds(30), [&] { return !TemporaryNames(Data(m)).empty() || ReadFile(Data(m) / "target.bin") == large; });
      close(fd);
    }
    // Whichever came first, the end of the Upload or the web server's stop, the folder
    // settles on one whole version and no temporary file, and the file is free again.
    EXPECT_TRUE(Await(seconds(60), [&] {
      if (!TemporaryNames(Data(m)).empty()) return false;
      const std::string now = ReadFile(Data(m) / "target.bin");
      return (now == old || now == large) && Download(Port(1 - m), "target.bin").done;
    })) << "left: " << TemporaryNames(Data(m)).size() << " temporary files";
  }
}

// A machine stopped while it sends a large Download: that answer is cut short, and the
// balancer sends the next requests to the other machine.
TEST_P(GlusterScaleOut, MachineStoppedMidDownloadCutsItAndTheOtherServesTheNext) {
  const std::string large = Version(0, 0, 32 << 20);
  ASSERT_TRUE(Upload(Port(0), "large.bin", large).done);
  ASSERT_TRUE(Upload(Port(0), "small.bin", Version(0, 1, 100)).done);

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(balancer_.Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string body = DownloadCall("large.bin");
  const std::string request = "POST /soap/INorvoTransfer HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: text/xml\r\nSOAPAction: \"urn:NorvoTransferIntf-INorvoTransfer#Download\"\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  // The head and the first bytes of the answer: which machine sends it.
  std::string received;
  char buffer[65536];
  while (received.find("\r\n\r\n") == std::string::npos || received.size() < 200000) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << received.substr(0, 500);
    received.append(buffer, size_t(n));
  }
  const HttpResponse head = ParseHttpResponse(received.substr(0, received.find("\r\n\r\n") + 4), true);
  const std::string upstream = head.Header("X-Upstream").value_or("");
  const int serving = upstream == "127.0.0.1:" + std::to_string(Port(0)) ? 0 : 1;
  ASSERT_EQ(upstream, "127.0.0.1:" + std::to_string(Port(serving)));
  const size_t length = std::stoul(head.Header("Content-Length").value_or("0"));
  web_[serving]->Stop();
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, size_t(n));
  close(fd);
  const size_t bodyBytes = received.size() - (received.find("\r\n\r\n") + 4);
  EXPECT_LT(bodyBytes, length) << "the answer was not cut";
  EXPECT_EQ(received.find("</SOAP-ENV:Envelope>"), std::string::npos);

  for (int i = 0; i < 6; ++i) {
    const HttpResponse r = HttpPost(balancer_.Port(), "/soap/INorvoTransfer", ActionFor("Download"), DownloadCall("small.bin"));
    const Answer a = Read(r, "Download");
    EXPECT_TRUE(a.done) << a.fault;
    // The machine that answered is the last address nginx tried.
    const std::string tried = r.Header("X-Upstream").value_or("");
    const std::string other = "127.0.0.1:" + std::to_string(Port(1 - serving));
    EXPECT_TRUE(tried.size() >= other.size() && tried.compare(tried.size() - other.size(), other.size(), other) == 0)
        << tried;
  }
}

// A brick's server killed while Uploads go on through both machines, and started again:
// every Upload that was acknowledged is there, whole, on both bricks once healed.
TEST_P(GlusterScaleOut, BrickKilledDuringUploadsLosesNoAcknowledgedUpload) {
  constexpr int kClients = 4, kUploads = 12;
  std::mutex mutex;
  std::map<std::string, std::string> acknowledged;
  std::atomic<int> started{0}, failed{0};
  std::atomic<bool> killed{false};
  auto client = [&](int writer) {
    for (int seq = 0; seq < kUploads; ++seq) {
      const std::string name = "upload-" + std::to_string(writer * 100 + seq) + ".bin";
      const std::string bytes = Version(writer, seq, 100000 + size_t(seq) * 1000);
      // The Uploads of the second half wait until the brick is down, so that they meet it.
      if (++started > kClients * kUploads / 2) Await(seconds(60), [&] { return killed.load(); });
      try {
        if (Upload(balancer_.Port(), name, bytes).done) {
          std::lock_guard lock(mutex);
          acknowledged[name] = bytes;
        } else {
          ++failed;
        }
      } catch (const std::exception&) {
        ++failed;
      }
    }
  };
  std::vector<std::jthread> clients;
  for (int writer = 0; writer < kClients; ++writer) clients.emplace_back(client, writer);
  Await(seconds(60), [&] { return started >= kClients * kUploads / 4; });
  cluster->KillBrick(0);
  killed = true;
  Await(seconds(120), [&] { return started >= kClients * kUploads * 3 / 4; });
  cluster->RestartBricks();
  for (std::jthread& t : clients) t.join();
  const milliseconds healed = cluster->AwaitHealed(seconds(120));
  std::cout << (GetParam() ? "FastCGI" : "CGI") << ": brick killed during " << kClients * kUploads << " Uploads: "
            << acknowledged.size() << " acknowledged, " << failed << " failed; healed " << healed.count() << " ms after the restart\n";
  EXPECT_GT(acknowledged.size(), 0u);
  for (const auto& [name, bytes] : acknowledged) {
    const Answer a = Download(balancer_.Port(), name);
    EXPECT_TRUE(a.done && a.bytes == bytes) << name << ": " << a.fault;
    for (int brick = 0; brick < 2; ++brick)
      EXPECT_TRUE(ReadFile(cluster->Brick(brick) / folder_ / name) == bytes) << name << " on brick " << brick;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, GlusterScaleOut, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "fastcgi" : "cgi"; });

}  // namespace
}  // namespace norvo::e2e
