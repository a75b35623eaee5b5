// End-to-end: uploads to a full and to a read-only file system through lighttpd. The
// client receives the program's fault, the file that was there keeps its content, and
// no temporary file is left. The data folder is a small tmpfs mounted in a mount
// namespace of this test process's own, which the server and the program inherit.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/Base64.h"
#include "e2e/HttpClient.h"
#include "e2e/LighttpdServer.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

HttpResponse Upload(int port, const std::string& name, const std::string& bytes) {
  return HttpPost(port, "/soap/INorvoTransfer",
                  {{"SOAPAction", "\"urn:NorvoTransferIntf-INorvoTransfer#Upload\""}, {"Content-Type", "text/xml"}},
                  Call("Upload", "<Arq xsi:type=\"xsd:string\">" + name +
                                     "</Arq><Data xsi:type=\"xsd:base64Binary\">" + EncodeBase64(bytes) + "</Data>"));
}

// The faultstring of a fault answer with status 200, or a description of the answer.
std::string FaultString(const HttpResponse& r) {
  const size_t open = r.body.find("<faultstring>"), close = r.body.find("</faultstring>");
  if (r.status != 200 || open == std::string::npos || close == std::string::npos)
    return "(no fault: status " + std::to_string(r.status) + ") " + r.body.substr(0, 300);
  return r.body.substr(open + 13, close - open - 13);
}

// A tmpfs over `dir` in a mount namespace of this process's own; unmounted at the end.
class PrivateTmpfs {
public:
  PrivateTmpfs(const fs::path& dir, const char* options) : dir_(dir) {
    if (unshare(CLONE_NEWNS) != 0) {
      failure_ = std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount("tmpfs", dir.c_str(), "tmpfs", 0, options) != 0) {
      failure_ = std::string("mount: ") + strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~PrivateTmpfs() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  const std::string& Failure() const { return failure_; }
  bool RemountReadOnly() { return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
  fs::path dir_;
  std::string failure_;
  bool mounted_ = false;
};

TEST(ServerFaults, FullAndReadOnlyFileSystemAnswerTheirFaults) {
  TempDir data("norvo-e2e-data");
  PrivateTmpfs disk(data.Path(), "size=1m,mode=0755");
  if (!disk.Failure().empty()) GTEST_SKIP() << disk.Failure();
  const std::string old = PatternBytes(300 << 10, 1);
  std::ofstream(data.Path() / "existing.bin", std::ios::binary) << old;
  LighttpdServer server;
  server.Start(data.Path());
  int faults = 0;

  // Full: neither the replacement nor a new file fits beside what is there.
  EXPECT_EQ(FaultString(Upload(server.Port(), "existing.bin", PatternBytes(900 << 10, 2))), "Stream write error");
  EXPECT_EQ(FaultString(Upload(server.Port(), "new.bin", PatternBytes(2 << 20, 3))), "Stream write error");
  faults += 2;
  EXPECT_TRUE(ReadFile(data.Path() / "existing.bin") == old) << "old content damaged";
  EXPECT_EQ(Names(data.Path()), std::set<std::string>{"existing.bin"});

  ASSERT_TRUE(disk.RemountReadOnly()) << strerror(errno);
  for (const char* name : {"existing.bin", "new.bin"}) {
    EXPECT_EQ(FaultString(Upload(server.Port(), name, "small")),
              "Cannot create file \"" + (data.Path() / name).string() + "\". " + strerror(EROFS));
    ++faults;
  }
  EXPECT_TRUE(ReadFile(data.Path() / "existing.bin") == old) << "old content damaged";
  EXPECT_EQ(Names(data.Path()), std::set<std::string>{"existing.bin"});
  const std::string errorLog = server.ErrorLog();
  EXPECT_EQ(errorLog.find("Sanitizer"), std::string::npos) << errorLog;
  server.Stop();
  std::cout << "faults injected through lighttpd: " << faults << "\n";
}

}  // namespace
}  // namespace norvo::e2e
