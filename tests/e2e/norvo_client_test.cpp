// End-to-end tests of the norvo client against the service under lighttpd: round trips of
// empty, small and large files, listings, faults and their exit statuses, usage errors,
// the pipe output, and logins through lighttpd's Basic authentication.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/HttpClient.h"
#include "e2e/LighttpdServer.h"
#include "e2e/NorvoRun.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

// Runs the norvo program as a user would and checks its exit status, both output streams and the
// files it leaves. Most of the tests share one lighttpd and one data folder, started once for the
// suite, so they use file names of their own there; the client's working folder is new for each
// test, which lets a test list exactly what was left behind. Files are planted or inspected
// directly in the data folder, so an upload and a download are each checked without the other. The
// connection and login tests stand apart, as they need a port without a server and a server with a
// password file.
void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Sets a file's last change to `seconds` after 1970 UTC.
void SetModified(const fs::path& p, time_t seconds) {
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Two files hold the same bytes; compared a piece at a time.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  // With equal sizes established here, the loop has just the content to compare. A file that
  // cannot be opened counts as different.
  if (!x || !y || fs::file_size(a) != fs::file_size(b)) return false;
  std::vector<char> p(1 << 20), q(1 << 20);
  // A read that meets the end of the file fails the stream, but its bytes are still compared
  // through gcount before the loop ends. For 256 MiB there are 256 full rounds and one more that
  // reads nothing and compares equal.
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
  }
  return true;
}

// The service under lighttpd, shared by the tests of one suite; its zone is UTC.
class NorvoAgainstService : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    data_ = std::make_unique<TempDir>("norvo-e2e-data");
    server_ = std::make_unique<LighttpdServer>();
    LighttpdServer::Options options;
    // The listing test expects exact times, so the zone is set here and not left to the machine.
    options.env = {"TZ=UTC"};
    server_->Start(data_->Path(), options);
  }
  static void TearDownTestSuite() {
    // The server has to stop before the folder it serves is removed.
    server_.reset();
    data_.reset();
  }
  static std::string Url() { return server_->BaseUrl(); }
  static const fs::path& Data() { return data_->Path(); }

  NorvoResult Norvo(std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
                    std::string_view input = {}) {
    return RunNorvo(args, work_.Path(), env, input);
  }
  const fs::path& Work() const { return work_.Path(); }

  // Both are null until SetUpTestSuite has run, so Url() and Data() may be called from a test but
  // not while static objects are being built.
  static std::unique_ptr<TempDir> data_;
  static std::unique_ptr<LighttpdServer> server_;
  // Not static, unlike the two above: every test begins with an empty working folder.
  TempDir work_{"norvo-e2e-work"};
};
std::unique_ptr<TempDir> NorvoAgainstService::data_;
std::unique_ptr<LighttpdServer> NorvoAgainstService::server_;

// Also demands an empty error stream, so a warning beside a successful exit fails the test. The
// argument is evaluated more than once and the macro is two statements: pass a variable, not a
// call, and do not use it as the unbraced body of an `if`.
#define EXPECT_DONE(r) \
  EXPECT_EQ((r).exitCode, 0) << (r).err; \
  EXPECT_EQ((r).err, "")

TEST_F(NorvoAgainstService, EmptyAndSmallFilesRoundTrip) {
  // 0 is the empty file, 1 needs two padding characters, 57 fills one Base64 line of 76 characters
  // exactly, and 100000 takes many lines.
  for (size_t size : {0ul, 1ul, 57ul, 100000ul}) {
    SCOPED_TRACE(size);
    const std::string name = "small-" + std::to_string(size) + ".bin";
    const std::string bytes = PatternBytes(size, static_cast<unsigned>(size));
    Write(Work() / name, bytes);

    NorvoResult put = Norvo({"put", Url(), name});
    EXPECT_DONE(put);
    EXPECT_EQ(put.out, "");
    EXPECT_TRUE(ReadFile(Data() / name) == bytes);

    NorvoResult get = Norvo({"get", Url(), name, "copy.bin"});
    EXPECT_DONE(get);
    EXPECT_EQ(get.out, "");
    EXPECT_TRUE(ReadFile(Work() / "copy.bin") == bytes);
    // Frees the name for the next size, as get does not overwrite without --force.
    fs::remove(Work() / "copy.bin");

    NorvoResult toPipe = Norvo({"get", Url(), name, "-"});
    EXPECT_DONE(toPipe);
    EXPECT_TRUE(toPipe.out == bytes);
    EXPECT_EQ(Names(Work()), std::set<std::string>{name});  // no temporary file left
    // The listing above expects a single name, so the next size must not find this file.
    fs::remove(Work() / name);
  }
}

TEST_F(NorvoAgainstService, A256MiBFileRoundTripsByteForByte) {
  const size_t piece = size_t(1) << 20;
  {
    // The file is made a piece at a time to keep 256 MiB out of memory, and the inner block closes
    // it before the client reads it.
    std::ofstream out(Work() / "large.bin", std::ios::binary);
    for (unsigned i = 0; i < 256; ++i) out << PatternBytes(piece, i);
  }
  NorvoResult put = Norvo({"put", Url(), "large.bin", "large-up.bin"});
  EXPECT_DONE(put);
  EXPECT_TRUE(SameFile(Work() / "large.bin", Data() / "large-up.bin"));

  NorvoResult get = Norvo({"get", Url(), "large-up.bin", "large-back.bin"});
  EXPECT_DONE(get);
  EXPECT_TRUE(SameFile(Work() / "large.bin", Work() / "large-back.bin"));
  // The data folder lives on until the whole suite is done, so the large copy is not left for the
  // other tests.
  fs::remove(Data() / "large-up.bin");
}

TEST_F(NorvoAgainstService, UploadsStandardInput) {
  const std::string bytes = PatternBytes(300000, 7);
  // Standard input has no name to borrow, so the remote name is given here; without it the call is
  // a usage error.
  NorvoResult put = Norvo({"put", Url(), "-", "from-stdin.bin"}, {}, bytes);
  EXPECT_DONE(put);
  EXPECT_TRUE(ReadFile(Data() / "from-stdin.bin") == bytes);
}

TEST_F(NorvoAgainstService, ListsAsTableInLocalTimeAndAsJsonInUtc) {
  fs::create_directory(Data() / "lst");
  Write(Data() / "lst" / "b.txt", "abc");
  // The blanks and the ampersand check that a name survives the XML answer and reaches both output
  // forms unescaped.
  Write(Data() / "lst" / "a & c.log", std::string(1000, 'x'));
  Write(Data() / "lst" / ".hidden", "not listed");
  SetModified(Data() / "lst" / "b.txt", 1622548800);       // 2021-06-01 12:00:00 UTC
  SetModified(Data() / "lst" / "a & c.log", 1641092646);   // 2022-01-02 03:04:06 UTC

  NorvoResult json = Norvo({"ls", Url(), "lst", "--json"});
  EXPECT_DONE(json);
  EXPECT_EQ(json.out,
            "[\n"
            "  {\"name\": \"a & c.log\", \"size\": 1000, \"modified\": \"2022-01-02T03:04:06Z\"},\n"
            "  {\"name\": \"b.txt\", \"size\": 3, \"modified\": \"2021-06-01T12:00:00Z\"}\n"
            "]\n");

  // In a POSIX zone the sign is reversed: "UTC-2" lies two hours east, so 03:04:06 is shown as
  // 05:04:06 and 12:00:00 as 14:00:00. Sorting by time puts the newest first.
  NorvoResult table = Norvo({"ls", "--sort", "time", Url(), "lst/"}, {{"TZ", "UTC-2"}});
  EXPECT_DONE(table);
  EXPECT_EQ(table.out,
            "Name       Size  Modified\n"
            "a & c.log  1000  2022-01-02 05:04:06\n"
            "b.txt         3  2021-06-01 14:00:00\n");

  // This folder was never created: the listing is empty and the exit status 0, not a fault.
  NorvoResult empty = Norvo({"ls", Url(), "lst/none", "--json"});
  EXPECT_DONE(empty);
  EXPECT_EQ(empty.out, "[]\n");
}

TEST_F(NorvoAgainstService, NorvoUrlGivesTheDefaultAddressAndTheEndpointWorksToo) {
  Write(Data() / "default-url.txt", "x");
  NorvoResult fromEnv = Norvo({"get", "default-url.txt", "-"}, {{"NORVO_URL", Url()}});
  EXPECT_DONE(fromEnv);
  EXPECT_EQ(fromEnv.out, "x");
  // The address may also be the full SOAP endpoint instead of the server's root.
  NorvoResult endpoint = Norvo({"get", Url() + "/soap/INorvoTransfer", "default-url.txt", "-"});
  EXPECT_DONE(endpoint);
  EXPECT_EQ(endpoint.out, "x");
}

TEST_F(NorvoAgainstService, FaultsEndWithStatusOneAndLeaveNoFile) {
  // The messages are compared whole, with the "norvo: " prefix, the server's own path and the line
  // end, since the fault text must arrive unaltered.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"get", Url(), "missing.bin"},
       "norvo: Cannot open file \"" + (Data() / "missing.bin").string() + "\". No such file or directory\n"},
      {{"put", Url(), "local.txt", "no-such-folder/x.txt"},
       "norvo: Cannot create file \"" + (Data() / "no-such-folder/x.txt").string() +
           "\". No such file or directory\n"},
  };
  // The upload has to fail on the server. Without this file it would end earlier, as wrong usage
  // with status 2.
  Write(Work() / "local.txt", "content");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    NorvoResult r = Norvo(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Names(Work()), std::set<std::string>{"local.txt"});
  }
}

TEST_F(NorvoAgainstService, AnExistingLocalFileIsReplacedOnlyWithForce) {
  Write(Data() / "force.txt", "new");
  Write(Work() / "force.txt", "old");
  NorvoResult refused = Norvo({"get", Url(), "force.txt"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  // A refusal must leave the old content untouched, not just report an error.
  EXPECT_EQ(ReadFile(Work() / "force.txt"), "old");

  NorvoResult forced = Norvo({"get", "--force", Url(), "force.txt"});
  EXPECT_DONE(forced);
  EXPECT_EQ(ReadFile(Work() / "force.txt"), "new");
  EXPECT_EQ(Names(Work()), std::set<std::string>{"force.txt"});

  // A folder as LOCAL receives the file under its remote name.
  fs::create_directory(Work() / "into");
  // Works without --force, because "into/force.txt" does not exist yet although force.txt does
  // beside it.
  NorvoResult intoFolder = Norvo({"get", Url(), "force.txt", "into"});
  EXPECT_DONE(intoFolder);
  EXPECT_EQ(ReadFile(Work() / "into" / "force.txt"), "new");
}

TEST_F(NorvoAgainstService, WrongUsageEndsWithStatusTwo) {
  // A file to keep watch: the listing after each case shows that wrong usage neither adds nor
  // removes anything.
  Write(Work() / "present.txt", "x");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"ls"},                                   // no URL and no NORVO_URL
      {"fetch", Url()},                         // no such command
      {"get", Url()},                           // no REMOTE
      {"get", Url(), "a", "b", "c"},            // too many
      {"get", Url(), "folder/"},                // names no file
      {"put", Url(), "absent.txt"},             // LOCAL missing
      {"put", Url(), "-"},                      // standard input needs REMOTE
      {"ls", "ftp://example.com/"},             // not HTTP
      {"ls", Url(), "--sort", "color"},
  };
  for (const auto& args : cases) {
    // The arguments are joined into one text that tells in a failure which case it was.
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    // NORVO_URL is set explicitly, so that an address in the environment of the test run cannot
    // complete the bare "ls".
    NorvoResult r = Norvo(args, {{"NORVO_URL", ""}});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(Names(Work()), std::set<std::string>{"present.txt"});
  }
}

// Nothing but the result reaches a pipe: no progress, no messages.
TEST_F(NorvoAgainstService, NothingButTheResultGoesToAPipe) {
  const std::string bytes = PatternBytes(3 << 20, 3);
  Write(Data() / "piped.bin", bytes);
  NorvoResult get = Norvo({"get", Url(), "piped.bin", "-"});
  EXPECT_DONE(get);
  EXPECT_TRUE(get.out == bytes);
  NorvoResult put = Norvo({"put", Url(), "-", "piped-up.bin"}, {}, bytes);
  EXPECT_DONE(put);
  EXPECT_EQ(put.out, "");
  NorvoResult wsdl = Norvo({"wsdl", Url()});
  EXPECT_DONE(wsdl);
  // The description must come out exactly as a direct request receives it, without an added line
  // end.
  EXPECT_EQ(wsdl.out, HttpGet(server_->Port(), "/wsdl/INorvoTransfer").body);
}

TEST_F(NorvoAgainstService, HelpNamesEveryCommandWithExamples) {
  for (const char* command : {"ls", "get", "put", "wsdl"}) {
    // Help needs no address and goes to standard output with status 0; EXPECT_DONE also rules out
    // text on the error stream.
    NorvoResult r = Norvo({command, "--help"});
    EXPECT_DONE(r);
    EXPECT_NE(r.out.find(std::string("Usage: norvo ") + command), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Example"), std::string::npos) << r.out;
  }
  NorvoResult r = Norvo({"--help"});
  EXPECT_DONE(r);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

// A socket that is bound but never listens: connecting to its port is refused.
class ClosedPort {
public:
  // The port stays 0 in the zeroed address, so bind lets the system choose a free one and
  // getsockname then reads which. The socket is kept open as long as the object lives, which keeps
  // others from being given the port meanwhile.
  ClosedPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot bind a socket");
    // The address holds the port in network byte order; the URL needs it in the host's.
    port_ = ntohs(addr.sin_port);
  }
  ~ClosedPort() { close(fd_); }
  // A copy would close the same descriptor a second time.
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int Port() const { return port_; }

private:
  int fd_;
  int port_ = 0;
};

TEST(NorvoConnection, AServerThatIsNotThereIsAConnectionFailure) {
  TempDir work("norvo-e2e-work");
  // Must outlive the loop below, since the port is reserved just while this object exists.
  ClosedPort nobody;
  const std::string url = "http://127.0.0.1:" + std::to_string(nobody.Port());
  // The first element names its type so that the list can be deduced; the others convert to it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"get", url, "x.bin"}, {"ls", url}, {"wsdl", url}}) {
    NorvoResult r = RunNorvo(args, work.Path());
    EXPECT_EQ(r.exitCode, 3);
    // rfind from position 0 matches at the start alone, so the message must begin with the address
    // that was tried.
    EXPECT_EQ(r.err.rfind("norvo: " + url + "/", 0), 0u) << r.err;
    EXPECT_TRUE(Names(work.Path()).empty());
  }
}

// lighttpd asks for a login checked against an htpasswd file made by htpasswd(1).
TEST(NorvoLogin, BasicAuthenticationThroughLighttpd) {
  TempDir data("norvo-e2e-data"), home("norvo-e2e-home"), work("norvo-e2e-work");
  // With -n htpasswd prints the entry instead of changing a file, and -b takes the password from
  // the arguments, so its output can be stored as the users file.
  ProcessResult line = RunProcess({"/usr/bin/htpasswd", "-nbs", "ana", "s3cret"}, CurrentEnvironment(), home.Path());
  ASSERT_EQ(line.exitCode, 0) << "htpasswd (apache2-utils) is needed";
  Write(home.Path() / "users", line.out);
  Write(data.Path() / "secret.txt", "for ana");
  LighttpdServer server;
  server.Start(data.Path(), {.htpasswd = home.Path() / "users"});
  const std::string url = server.BaseUrl();
  Write(home.Path() / ".netrc", "machine 127.0.0.1 login ana password s3cret\n");
  chmod((home.Path() / ".netrc").c_str(), 0600);
  Write(home.Path() / "other-netrc", "machine 127.0.0.1 login ana password s3cret\n");
  // The working folder holds no .netrc, so as HOME it leaves a case with the login from its own
  // arguments or with none.
  const std::string emptyHome = work.Path().string();

  // The same file is asked for without a login, with a wrong one, and with the right one by three
  // routes: an option, the .netrc in HOME and a named file. A rejected login ends with status 3,
  // like the other failures that are not SOAP faults.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string home;
    int exitCode;
  } cases[] = {
      {"no login", {"get", url, "secret.txt", "-"}, emptyHome, 3},
      {"wrong password", {"get", "--user", "ana:wrong", url, "secret.txt", "-"}, emptyHome, 3},
      {"--user", {"get", "--user", "ana:s3cret", url, "secret.txt", "-"}, emptyHome, 0},
      {"~/.netrc", {"get", url, "secret.txt", "-"}, home.Path().string(), 0},
      {"--netrc-file", {"get", "--netrc-file", (home.Path() / "other-netrc").string(), url, "secret.txt", "-"},
       emptyHome, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NorvoResult r = RunNorvo(c.args, work.Path(), {{"HOME", c.home}});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(r.out, "for ana");
    } else {
      // A rejected login must show the HTTP status and also name the option that supplies a login.
      EXPECT_NE(r.err.find("401"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--user"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace norvo::e2e
