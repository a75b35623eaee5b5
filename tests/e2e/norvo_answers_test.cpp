// End-to-end tests of the norvo client against a stand-in server (canned-answer.sh under
// lighttpd) that answers with prepared bytes: the other legal forms of a Download answer,
// an answer cut short, a redirect, an error page and the fallback fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/Base64.h"
#include "e2e/LighttpdServer.h"
#include "e2e/NorvoRun.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

// Base64 of `bytes` in lines of 76 characters, each followed by `lineBreak`.
std::string Base64Lines(const std::string& bytes, const std::string& lineBreak) {
  // The value is encoded whole and cut afterwards, so padding can stand only at the very end. A
  // full line of 76 characters carries 57 bytes; substr shortens the last line, which gets its
  // line break too. Empty input gives empty text without a line break.
  const std::string text = EncodeBase64(bytes);
  std::string out;
  for (size_t at = 0; at < text.size(); at += 76) out += text.substr(at, 76) + lineBreak;
  return out;
}

// 200000 bytes become 266668 characters of Base64 with one '=' at the end: 3508 full lines and a
// last one of 60 characters.
const std::string kBytes = PatternBytes(200000, 11);

// One prepared answer. The bytes go out through a file, while `env` sets how the script sends
// them, such as the status or the place of a cut; Get adds the file's path itself.
struct Stand {
  std::string answer;
  std::vector<std::string> env;  // for canned-answer.sh
};

// Runs `norvo get URL f.bin` against a stand-in that answers `stand`.
class NorvoAnswers : public ::testing::Test {
protected:
  // Starts and stops the server for each call, because the script gets its settings through the
  // server's environment, which is fixed at the start. The answer file is written anew before
  // that, and the address is asked for once the server runs.
  NorvoResult Get(const Stand& stand) {
    const fs::path answer = config_.Path() / "answer.xml";
    std::ofstream(answer, std::ios::binary) << stand.answer;
    LighttpdServer::Options options;
    options.executable = SourceDir() / "tests/e2e/canned-answer.sh";
    options.env = stand.env;
    options.env.push_back("NORVO_ANSWER=" + answer.string());
    server_.Start(data_.Path(), options);
    // No LOCAL is given, so the client names the file after the last part of "dir/f.bin" and the
    // tests look for f.bin in the working folder.
    NorvoResult r = RunNorvo({"get", server_.BaseUrl(), "dir/f.bin"}, work_.Path());
    server_.Stop();
    return r;
  }
  // The answer lies outside the client's working folder, so a test can demand that the latter is
  // empty.
  TempDir data_{"norvo-e2e-data"}, config_{"norvo-e2e-answer"}, work_{"norvo-e2e-work"};
  LighttpdServer server_;
};

const char kEnvelope[] = "http://schemas.xmlsoap.org/soap/envelope/";

TEST_F(NorvoAnswers, ReadsEveryLegalFormOfADownloadAnswer) {
  const std::string env = std::string("<S:Envelope xmlns:S=\"") + kEnvelope + "\">";
  // The forms differ in where the value stands (in <return> or behind an href), in prefixes and
  // type attributes, and in line ends; the same bytes must come out of them all.
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"multi-ref under the Body, raw CR LF, no types",
       env + "<S:Body><r:DownloadResponse xmlns:r=\"urn:any\"><return href=\"#v\"/></r:DownloadResponse>"
             "<data id=\"v\">" + Base64Lines(kBytes, "\r\n") + "</data></S:Body></S:Envelope>"},
      {"multi-ref inside the response, LF, other type prefix",
       env + "<S:Body><DownloadResponse><return href=\"#1\"/><b64 id=\"1\" xmlns:q=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "q:type=\"z:base64Binary\" xmlns:z=\"http://www.w3.org/2001/XMLSchema\">" +
           Base64Lines(kBytes, "\n") + "</b64></DownloadResponse></S:Body></S:Envelope>"},
      {"indented, one long line",
       env + "\n <S:Header/>\n <S:Body>\n  <m:DownloadResponse xmlns:m=\"urn:m\">\n   <return>" +
           EncodeBase64(kBytes) + "</return>\n  </m:DownloadResponse>\n </S:Body>\n</S:Envelope>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NorvoResult r = Get({c.answer, {}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadFile(work_.Path() / "f.bin") == kBytes);
    // The client refuses to replace an existing file without --force, so the next case needs a
    // free name.
    fs::remove(work_.Path() / "f.bin");
  }
}

TEST_F(NorvoAnswers, FailuresLeaveNoFileBehind) {
  const std::string good = std::string("<S:Envelope xmlns:S=\"") + kEnvelope +
                           "\"><S:Body><R><return>" + Base64Lines(kBytes, "&#13;\n") +
                           "</return></R></S:Body></S:Envelope>";
  const std::string fallback =
      std::string("<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
      kEnvelope + "\" ><SOAP-ENV:Body> <SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode>"
      "<faultstring>No interface  registered for soap action 'x'</faultstring></SOAP-ENV:Fault>"
      "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // Status 3 stands for an answer that is broken or no SOAP envelope, status 1 for a fault the
  // service reported. The cut 20 bytes before the end falls into the closing
  // "</S:Body></S:Envelope>" of 22 characters: </return></R> has arrived and just "</" follows, so
  // a client that stopped reading at the value would miss it.
  const struct {
    const char* name;
    Stand stand;
    int exitCode;
    std::string message;
  } cases[] = {
      // The connection ends before the announced length.
      {"connection closed in the value", {good, {"NORVO_CUT=" + std::to_string(good.size() / 2)}}, 3,
       "norvo: http://"},
      // A complete HTTP answer whose envelope ends after the whole value.
      {"envelope cut after the value",
       {good, {"NORVO_CUT=" + std::to_string(good.size() - 20), "NORVO_UNTOLD=1"}}, 3,
       "the answer is incomplete"},
      {"redirect", {"", {"NORVO_STATUS=302 Found", "NORVO_LOCATION=http://elsewhere.example/"}}, 3,
       "redirects to \"http://elsewhere.example/\""},
      {"error page", {"<html><body>Gone</body></html>", {"NORVO_STATUS=404 Not Found"}}, 3, "404"},
      {"not a SOAP answer", {"<html><body>Hello</body></html>", {}}, 3, "not a SOAP 1.1 envelope"},
      {"fallback fault", {fallback, {"NORVO_STATUS=500 Internal Server Error"}}, 1,
       "norvo: No interface  registered for soap action 'x'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NorvoResult r = Get(c.stand);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The message is searched for as a part of the output, since some cases give just a fragment.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(Names(work_.Path()).empty());  // neither f.bin nor a temporary file
  }
}

}  // namespace
}  // namespace norvo::e2e
