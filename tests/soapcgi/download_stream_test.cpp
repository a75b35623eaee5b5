// A Download answer is encoded from the open file while it is written. What happens to the
// file once the header is out decides what the client gets: a file replaced by an Upload
// or removed still arrives whole, in the version that was opened; a file cut short in
// place ends the body before its Content-Length, with one line on standard error.
//
// The test holds the executable between its header and the rest of the body simply by not
// reading: a pipe holds 64 KiB, so the program has read at most a few hundred KiB of a
// 4 MiB file when the test changes it.
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(DownloadWhileSent, FileChangedAfterTheHeaderIsOut) {
  GTEST_SKIP() << "Linux only: a file replaced, removed or cut while sent; on Windows the Download holds it with share mode 0, so no other process can change it (tests/windows: WindowsShareMode)";
}
#else
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "e2e/SoapCalls.h"
#include "soap/ScalarText.h"
#include "soapcgi_fixture.h"

using namespace norvo;
using namespace norvo::soapcgi;

namespace {

// The executable serving one request, its answer read by the test as far as it wants.
class AnswerInProgress {
public:
  AnswerInProgress(const CgiEnv& env, const std::string& bodyFile, const std::string& errFile,
                   const std::string& workingDirectory)
      : errFile_(errFile) {
    std::vector<std::string> texts;
    for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& t : texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    std::string exe = NORVO_EXE;
    char* argv[] = {exe.data(), nullptr};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int in = open(bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      if (dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0 ||
          chdir(workingDirectory.c_str()) != 0)
        _exit(126);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(in);
    close(err);
    close(out[1]);
    out_ = out[0];
  }
  ~AnswerInProgress() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  AnswerInProgress(const AnswerInProgress&) = delete;
  AnswerInProgress& operator=(const AnswerInProgress&) = delete;

  // Reads until the header block has arrived.
  void ReadHeader() {
    while (text_.find("\r\n\r\n") == std::string::npos && ReadSome()) {
    }
  }

  // Reads the rest and waits for the end of the program.
  CgiResult Finish() {
    while (ReadSome()) {
    }
    CgiResult r;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    pid_ = -1;
    r.out = std::move(text_);
    r.err = Slurp(errFile_);
    return r;
  }

private:
  bool ReadSome() {
    // A hang guard only: the program never waits for anything but this reader.
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) {
      ADD_FAILURE() << "no output for a minute";
      return false;
    }
    char buffer[65536];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  std::string errFile_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

CgiEnv DownloadEnv(const std::string& body) {
  return CgiRequestEnv("POST", "/soap/INorvoTransfer",
                       {{"CONTENT_LENGTH", std::to_string(body.size())},
                        {"CONTENT_TYPE", "text/xml"}});
}

std::string Base64(const std::string& bytes) {
  return EncodeBase64Text(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

TEST(DownloadWhileSent, FileChangedAfterTheHeaderIsOut) {
  const std::string content = e2e::PatternBytes(4 << 20, 12);
  const std::string newContent = "the new version";
  struct Case {
    const char* change;
    std::function<void(const TempDir& dir)> apply;
    bool whole;  // whether the answer still carries the old content whole
  };
  const Case cases[] = {
      {"replaced by an Upload",
       [&](const TempDir& dir) {
         // Not turned away as in use: the Download holds no lock while it sends.
         SoapCall upload;
         upload.workingDirectory = dir.Path();
         upload.body = Envelope(Operation(
             "Upload", "<Arq>big.bin</Arq><Data>" + Base64(newContent) + "</Data>"));
         const CgiAnswer a = Post(upload);
         EXPECT_NE(a.body.find("UploadResponse"), std::string::npos) << a.body;
         EXPECT_EQ(Slurp(dir / "big.bin"), newContent);
       },
       true},
      {"removed", [](const TempDir& dir) { ASSERT_EQ(unlink((dir / "big.bin").c_str()), 0); }, true},
      {"cut short in place",
       [](const TempDir& dir) { ASSERT_EQ(truncate((dir / "big.bin").c_str(), 100000), 0); },
       false},
  };

  TempDir requests("norvo-download-stream-requests");
  const std::string body = Envelope(Operation("Download", "<Arq>big.bin</Arq>"));
  Spit(requests / "download.xml", body);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TempDir dir("norvo-download-stream");
    Spit(dir / "big.bin", content);
    SoapCall download;
    download.workingDirectory = dir.Path();
    download.body = body;
    const CgiAnswer expected = Post(download);
    ASSERT_EQ(expected.status, "200 OK");
    ASSERT_GT(expected.body.size(), content.size());

    AnswerInProgress run(DownloadEnv(body), requests / "download.xml", requests / "stderr",
                         dir.Path());
    run.ReadHeader();
    c.apply(dir);
    const CgiResult r = run.Finish();
    EXPECT_EQ(r.exitCode, 0);
    const CgiAnswer a = ParseCgiOutput(r.out);
    EXPECT_EQ(a.status, "200 OK");
    // The length announced is the whole answer's either way.
    EXPECT_EQ(a.Header("Content-Length"), std::to_string(expected.body.size()));
    if (c.whole) {
      EXPECT_TRUE(a.body == expected.body) << a.body.size() << " of " << expected.body.size();
      EXPECT_EQ(r.err, "");
    } else {
      // Short, and what came is the true beginning: nothing that looks complete.
      EXPECT_LT(a.body.size(), expected.body.size());
      EXPECT_TRUE(a.body == expected.body.substr(0, a.body.size()));
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
      EXPECT_NE(r.err.find("answer cut short after " + std::to_string(a.body.size()) + " of " +
                           std::to_string(expected.body.size()) + " body bytes"),
                std::string::npos)
          << r.err;
      std::string quotedPath(1, '"');
      quotedPath.append(dir / "big.bin").push_back('"');
      EXPECT_NE(r.err.find(quotedPath), std::string::npos) << r.err;
    }
  }
}
#endif  // _WIN32
