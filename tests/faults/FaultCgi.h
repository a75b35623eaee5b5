// CGI-level fault tests: runs the built executable for one SOAP call the way a web server
// does, but as an unprivileged user when the tests run as root (so permission faults are
// real) and with optional resource limits, and checks that the answer is exactly the
// fault expected. Also private tmpfs mounts for full and read-only file systems.
// On Windows the program runs as the test's user, without limits, and the tmpfs mounts
// report why they cannot be had, so the tests that need them skip themselves.
//
//   FaultDir dir("norvo-faults");                      // below /tmp, reachable by the child
//   FaultCall call{.workingDirectory = dir.Path()};
//   call.fileSizeLimit = 64 << 10;                     // writes past 64 KiB fail
//   ExpectFault(Upload(call, "x.bin", bytes), "Stream write error");
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cgi/CgiRun.h"
#include "e2e/SoapCalls.h"
#include "soap/ScalarText.h"
#include "soapcgi/soapcgi_fixture.h"
#include "support/SymbolicLinks.h"
#include "support/TempFolder.h"
#include "xml/XmlParser.h"
#ifdef _WIN32
#include "windows/WindowsCgi.h"
#endif

namespace norvo::faults {

using e2e::PatternBytes;

using cgitest::CgiAnswer;
using cgitest::CgiEnv;

// The user the program runs as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

// Whether the program runs with fewer rights than the test (as root, it is switched).
#ifdef _WIN32
inline bool DropsRoot() { return false; }
using mode_t = unsigned;
#else
inline bool DropsRoot() { return geteuid() == 0; }
#endif

// How many faults the tests provoked; printed when the program ends.
inline int& FaultsInjected() {
  static int count = 0;
  return count;
}

class FaultCountReport : public ::testing::Environment {
public:
  void TearDown() override { std::printf("faults injected: %d\n", FaultsInjected()); }
};

// A fresh folder below /tmp that the unprivileged user can pass through and write to;
// removed with everything in it (rights restored first) when the object goes away. On
// Windows: in the user's temporary folder, its names joined with "\" as the system shows them.
class FaultDir {
public:
#ifdef _WIN32
  explicit FaultDir(const char* prefix) : path_(MakeTempFolder(prefix)) {}
  ~FaultDir() { RemoveTree(path_); }
#else
  explicit FaultDir(const char* prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    Own(path_, 0755);
  }
  ~FaultDir() {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored)) chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(path_, ignored);
  }
#endif
  FaultDir(const FaultDir&) = delete;
  FaultDir& operator=(const FaultDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + kSeparator + name; }

#ifdef _WIN32
  static constexpr char kSeparator = '\\';
  // The program runs as the test's own user: nothing to give.
  static void Own(const std::string&, mode_t) {}
#else
  static constexpr char kSeparator = '/';
  // Gives `path` to the user the program runs as, with `mode`.
  static void Own(const std::string& path, mode_t mode) {
    if (DropsRoot() && chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
      throw std::runtime_error("chown " + path + ": " + strerror(errno));
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path + ": " + strerror(errno));
  }
#endif

private:
  std::string path_;
};

using norvo::Slurp;

// Writes a file the program may replace (owned by its user, mode 0644).
inline void Spit(const std::string& path, const std::string& bytes) {
  norvo::Spit(path, bytes);
  FaultDir::Own(path, 0644);
}

// The names in a folder, for "nothing was left behind".
inline std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// What the operating system says for an error, as the fault messages show it: strerror of
// an errno value, or FormatMessage of a Windows error code.
#ifdef _WIN32
inline std::string SystemText(int code) { return wintest::SystemText(static_cast<DWORD>(code)); }
#else
inline std::string SystemText(int code) { return strerror(code); }
#endif

// The codes of the faults every system has, as each system names them.
#ifdef _WIN32
inline constexpr int kDenied = ERROR_ACCESS_DENIED;
inline constexpr int kNoFile = ERROR_FILE_NOT_FOUND;
#else
inline constexpr int kDenied = EACCES;
inline constexpr int kNoFile = ENOENT;
#endif

// `path` with "/" as the system shows it in messages ("\" on Windows).
inline std::string Shown(std::string path) {
  for (char& c : path)
    if (c == '/') c = FaultDir::kSeparator;
  return path;
}

struct FaultCall {
  std::string workingDirectory;
  bool unprivileged = true;  // when root: run as kUnprivilegedId
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::string executable = NORVO_EXE;  // a copy with an administration file beside it
  std::string temporaryDirectory{};  // TMPDIR (TMP on Windows); empty: not set
  std::string contentType = "text/xml";
  std::string path = "/soap/INorvoTransfer";
  bool bindByPath = false;  // no SOAPAction: the path binds the call
};

struct FaultAnswer {
  CgiAnswer answer;
  std::string raw, err;
  int exitCode = -1;
  int termSignal = 0;
};

// A request body in a file, open for reading as the child's standard input.
class BodyFile {
public:
  explicit BodyFile(const std::string& path) {
#ifdef _WIN32
    fd_ = _wopen(wintest::Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd_ < 0) throw std::runtime_error("open " + path);
  }
  ~BodyFile() {
#ifdef _WIN32
    _close(fd_);
#else
    close(fd_);
#endif
  }
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  int Fd() const { return fd_; }

private:
  int fd_ = -1;
};

// Runs the program for one POST to /soap/INorvoTransfer (or the call's path) carrying
// `envelope` (or a multipart body, with the call's content type). The body
// comes from a file, as a web server that collected it first passes it; standard output
// and error are pipes, which a file size limit does not touch.
inline FaultAnswer PostSoap(const FaultCall& call, const std::string& action, const std::string& envelope) {
  FaultDir bodyDir("norvo-faults-body");
  const std::string bodyPath = bodyDir / "body";
  norvo::Spit(bodyPath, envelope);
  const BodyFile body(bodyPath);
  const int bodyFd = body.Fd();

  cgitest::CgiOptions options;
  options.exe = call.executable;
  options.workingDirectory = call.workingDirectory;
  options.stdinFd = bodyFd;
  options.timeoutMs = 120000;              // turns a hang into a failure
  options.limits.cpuSeconds = 60;          // a runaway child ends by itself
  options.limits.addressSpace = rlim_t(4) << 30;
  options.limits.fileSize = call.fileSizeLimit;
  if (call.unprivileged && DropsRoot()) options.runAs = kUnprivilegedId;
  const cgitest::CgiResult r = cgitest::RunCgi(
      cgitest::CgiRequestEnv(
          "POST", call.path,
          {{"CONTENT_LENGTH", std::to_string(envelope.size())},
           {"CONTENT_TYPE", call.contentType},
           {"HTTP_SOAPACTION",
            call.bindByPath ? "" : "\"urn:NorvoTransferIntf-INorvoTransfer#" + action + "\""},
           {cgitest::kTemporaryFolderVariable, call.temporaryDirectory}}),
      {}, options);
  if (r.timedOut) ADD_FAILURE() << "the program did not end";

  FaultAnswer result;
  result.raw = r.out;
  result.err = r.err;
  result.exitCode = r.exitCode;
  result.termSignal = r.termSignal;
  result.answer = cgitest::ParseCgiOutput(result.raw);
  return result;
}

inline std::string Text(const std::string& s) {
  std::string escaped;
  for (char c : s) {
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else escaped += c;
  }
  return escaped;
}

inline FaultAnswer Upload(const FaultCall& call, const std::string& arq, const std::string& bytes) {
  const std::string data = EncodeBase64Text(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return PostSoap(call, "Upload",
                  soapcgi::Envelope(soapcgi::Operation(
                      "Upload", "<Arq xsi:type=\"xsd:string\">" + Text(arq) +
                                    "</Arq><Data xsi:type=\"xsd:base64Binary\">" + data + "</Data>")));
}

inline FaultAnswer Download(const FaultCall& call, const std::string& arq) {
  return PostSoap(call, "Download",
                  soapcgi::Envelope(soapcgi::Operation("Download", "<Arq xsi:type=\"xsd:string\">" + Text(arq) + "</Arq>")));
}

inline FaultAnswer AvailableFiles(const FaultCall& call, const std::string& folder) {
  return PostSoap(call, "AvailableFiles",
                  soapcgi::Envelope(soapcgi::Operation(
                      "AvailableFiles", "<Folder xsi:type=\"xsd:string\">" + Text(folder) + "</Folder>")));
}

// The process ended normally and answered with a framed SOAP envelope.
inline void ExpectAnswered(const FaultAnswer& a) {
  EXPECT_EQ(a.termSignal, 0) << "ended by signal " << a.termSignal << "\n" << a.err;
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(a.err, "");
  EXPECT_TRUE(a.answer.framed) << a.raw.substr(0, 300);
  EXPECT_EQ(a.answer.status, "200 OK") << a.raw.substr(0, 600);
  EXPECT_EQ(a.answer.Header("Content-Type"), "text/xml");
  EXPECT_EQ(a.answer.Header("Content-Length"), std::to_string(a.answer.body.size()));
}

// The answer is the operation's fault with exactly `message`: code SOAP-ENV:Server, an
// empty faultactor, no detail, status 200.
inline void ExpectFault(const FaultAnswer& a, const std::string& message) {
  ++FaultsInjected();
  ExpectAnswered(a);
  if (a.answer.body.empty()) return;
  auto doc = ParseXml(a.answer.body);
  const XmlElement* fault = soapcgi::Find(*doc->DocumentElement(), "Fault");
  ASSERT_NE(fault, nullptr) << a.answer.body.substr(0, 600);
  std::vector<std::string> children;
  for (const XmlElement* c : fault->ChildElements()) children.emplace_back(c->LocalName());
  EXPECT_EQ(children, (std::vector<std::string>{"faultactor", "faultcode", "faultstring"}));
  EXPECT_EQ(soapcgi::TextOf(soapcgi::Find(*fault, "faultactor")), "");
  EXPECT_EQ(soapcgi::TextOf(soapcgi::Find(*fault, "faultcode")), "SOAP-ENV:Server");
  EXPECT_EQ(soapcgi::TextOf(soapcgi::Find(*fault, "faultstring")), message);
}

// The answer is the operation's response, not a fault; returns the response element's
// first child's text (the Base64 of a download), or "" when there is none.
inline std::string ExpectResponse(const FaultAnswer& a, const std::string& operation) {
  ExpectAnswered(a);
  if (a.answer.body.empty()) return {};
  auto doc = ParseXml(a.answer.body);
  EXPECT_EQ(soapcgi::Find(*doc->DocumentElement(), "Fault"), nullptr) << a.answer.body.substr(0, 600);
  EXPECT_NE(soapcgi::Find(*doc->DocumentElement(), operation + "Response"), nullptr) << a.answer.body.substr(0, 600);
  return soapcgi::TextOf(soapcgi::Find(*doc->DocumentElement(), "return"));
}

inline std::string Unbase64(const std::string& text) {
  const std::vector<uint8_t> b = DecodeBase64Text(text);
  return std::string(b.begin(), b.end());
}

// The names a listing answer carries, in order.
inline std::vector<std::string> ListedNames(const FaultAnswer& a) {
  ExpectAnswered(a);
  std::vector<std::string> names;
  if (a.answer.body.empty()) return names;
  auto doc = ParseXml(a.answer.body);
  std::vector<const XmlElement*> stack = {doc->DocumentElement()};
  while (!stack.empty()) {
    const XmlElement* e = stack.back();
    stack.pop_back();
    if (e->LocalName() == "Name") names.push_back(soapcgi::TextOf(e));
    const auto children = e->ChildElements();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  EXPECT_EQ(soapcgi::Find(*doc->DocumentElement(), "Fault"), nullptr) << a.answer.body.substr(0, 600);
  return names;
}

#ifdef _WIN32
// Windows has no tmpfs to mount: Failure() says so, and the tests that need one skip.
class TmpfsMount {
public:
  explicit TmpfsMount(const std::string&) {}
  const std::string& Failure() const { return failure_; }
  const std::string& Path() const { return dir_.Path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  void RemountReadOnly() {}

private:
  FaultDir dir_{"norvo-faults-tmpfs"};
  std::string failure_ = "Linux only: a small or read-only file system comes from a private tmpfs mount";
};
#else
// The test process's own mount namespace, private, so that tmpfs mounts are seen only by
// it and its children; entered once. Empty when entered, else why not.
inline std::string EnterPrivateMounts() {
  static std::string reason = [] {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("private mounts: ") + strerror(errno);
    return std::string();
  }();
  return reason;
}

// A small tmpfs over a fresh folder in the private namespace, for the program's user;
// unmounted when the object goes away. Skip the test when Failure() is not empty.
class TmpfsMount {
public:
  explicit TmpfsMount(const std::string& options) : dir_("norvo-faults-tmpfs") {
    failure_ = EnterPrivateMounts();
    if (!failure_.empty()) return;
    if (mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      failure_ = "mount tmpfs: " + std::string(strerror(errno));
      return;
    }
    mounted_ = true;
    FaultDir::Own(dir_.Path(), 0755);
  }
  ~TmpfsMount() {
    if (mounted_) umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  const std::string& Failure() const { return failure_; }
  const std::string& Path() const { return dir_.Path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  // Makes the file system read-only.
  void RemountReadOnly() {
    ASSERT_EQ(mount(nullptr, dir_.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
  }

private:
  FaultDir dir_;
  std::string failure_;
  bool mounted_ = false;
};
#endif

}  // namespace norvo::faults
