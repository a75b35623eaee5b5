// The progress bar as a person sees it: norvo get runs in a tmux terminal against a
// stand-in server that holds the answer back at half its length, the screen is read while
// it waits, and read again once the download is through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "e2e/Base64.h"
#include "e2e/LighttpdServer.h"
#include "e2e/NorvoRun.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

// A tmux server of its own (its socket in a private folder), ended with the object.
class Tmux {
public:
  explicit Tmux(const fs::path& dir) : socket_(dir / "tmux.sock") {
    env_ = CurrentEnvironment();
    env_["TERM"] = "xterm";
  }
  ~Tmux() { Run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/tmux", "-S", socket_.string()});
    return RunProcess(args, env_, socket_.parent_path());
  }
  std::string Screen() { return Run({"capture-pane", "-p"}).out; }

  // Polls the screen until `done` holds for it, for at most 60 seconds; returns the last one.
  template <typename Condition>
  std::string WaitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string screen;
    while (!done(screen = Screen()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return screen;
  }

private:
  fs::path socket_;
  std::map<std::string, std::string> env_;
};

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The percentage a progress bar on the screen shows, if one does.
std::optional<int> ShownPercent(const std::string& screen) {
  const size_t percent = screen.find("% ");
  if (percent == std::string::npos || percent == 0) return std::nullopt;
  const size_t digits = screen.find_last_not_of("0123456789", percent - 1) + 1;
  if (digits == percent) return std::nullopt;
  return std::stoi(screen.substr(digits, percent - digits));
}

TEST(NorvoTerminal, GetShowsAProgressBarAndErasesIt) {
  TempDir data("norvo-e2e-data"), config("norvo-e2e-answer"), work("norvo-e2e-work");
  const std::string bytes = PatternBytes(8 << 20, 5);
  std::string text = EncodeBase64(bytes), lines;
  for (size_t at = 0; at < text.size(); at += 76) lines += text.substr(at, 76) + "&#13;\n";
  const std::string answer =
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
      "<NS1:DownloadResponse xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\"><return>" +
      lines + "</return></NS1:DownloadResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  std::ofstream(config.Path() / "answer.xml", std::ios::binary) << answer;
  const fs::path gate = config.Path() / "gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);

  LighttpdServer server;
  LighttpdServer::Options options;
  options.executable = SourceDir() / "tests/e2e/canned-answer.sh";
  options.env = {"NORVO_ANSWER=" + (config.Path() / "answer.xml").string(),
                 "NORVO_HOLD=" + std::to_string(answer.size() / 2), "NORVO_GATE=" + gate.string()};
  server.Start(data.Path(), options);

  Tmux tmux(config.Path());
  const std::string command = ClientExecutable().string() + " get " + server.BaseUrl() +
                              " files/big.bin " + (work.Path() / "big.bin").string() +
                              "; echo norvo-exit-$?; exec cat";
  ASSERT_EQ(tmux.Run({"new-session", "-d", "-x", "120", "-y", "10", command}).exitCode, 0);

  // Held at half the answer: once all of that has arrived, half the file is through and
  // the total is estimated. The bar is redrawn while the first half arrives.
  const std::string waiting =
      tmux.WaitFor([](const std::string& s) { return ShownPercent(s).value_or(0) >= 40; });
  EXPECT_LE(ShownPercent(waiting).value_or(0), 60) << waiting;
  EXPECT_TRUE(Contains(waiting, "big.bin [#")) << waiting;
  EXPECT_TRUE(Contains(waiting, "MiB / ")) << waiting;
  EXPECT_TRUE(Contains(waiting, "/s")) << waiting;

  {
    const int fd = open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go", 2), 2);
    close(fd);
  }
  const std::string done = tmux.WaitFor([](const std::string& s) { return Contains(s, "norvo-exit-"); });
  EXPECT_TRUE(Contains(done, "norvo-exit-0")) << done;
  EXPECT_FALSE(Contains(done, "%")) << done;  // the bar is erased
  EXPECT_FALSE(Contains(done, "big.bin")) << done;
  EXPECT_TRUE(ReadFile(work.Path() / "big.bin") == bytes);
}

}  // namespace
}  // namespace norvo::e2e
