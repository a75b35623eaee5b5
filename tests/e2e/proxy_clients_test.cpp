// Interoperability with the .NET and Java client stacks through proxies generated from
// the service's own WSDL, fetched from a running lighttpd and compiled, untouched, in the
// test's folder: Mono's wsdl tool and mcs (SoapHttpClientProtocol), and Axis 1.4's
// WSDL2Java and javac. Each client lists a folder (names, sizes, dates), downloads and
// uploads an empty file and one of 5 MiB, and reads a missing file's fault, first with
// the one setting its stack needs and then with both. Also: the WSDL of every published
// interface against wsdl4j, the WSDL reader under Java's stacks, with StrictWsdl on and off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/HttpClient.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"
#include "xml/XmlDocument.h"
#include "xml/XmlParser.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kJava = "/usr/bin/java";
constexpr const char* kJavac = "/usr/bin/javac";
constexpr const char* kMono = "/usr/bin/mono";
constexpr const char* kMonoWsdl = "/usr/bin/wsdl";
constexpr const char* kMcs = "/usr/bin/mcs";

// Axis 1.4 and what it needs, as Debian installs them (libaxis-java).
std::string AxisClassPath() {
  std::string path;
  for (const char* jar : {"axis", "jaxrpc", "saaj", "wsdl4j", "commons-logging", "commons-discovery",
                          "javax.activation", "javax.mail"})
    path += std::string(path.empty() ? "" : ":") + "/usr/share/java/" + jar + ".jar";
  return path;
}

// The JVM starts faster with these; nothing else changes.
const std::vector<std::string> kQuickJvm = {"-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC",
                                            "-Xshare:auto"};

std::map<std::string, std::string> ClientEnvironment() {
  std::map<std::string, std::string> env = CurrentEnvironment();
  env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost";  // the service is local
  env["TZ"] = "America/Sao_Paulo";  // the clients print UTC: a zone of their own must not show
  env["MONO_ENV_OPTIONS"] = "";
  return env;
}

ProcessResult RunTool(const std::vector<std::string>& argv, const fs::path& cwd) {
  return RunProcess(argv, ClientEnvironment(), cwd);
}

std::string Utc(time_t t) {
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void SetModified(const fs::path& path, time_t t) {
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The printed lines, as a set (the listing comes in the folder's own order).
std::set<std::string> Lines(const std::string& out) {
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

class ProxyClients : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(ServiceExecutable(), bin_.Path() / "NorvoTransferWS");
    fs::create_directory(data_.Path() / "sub");
    std::ofstream(data_.Path() / "a.txt") << "hello\n";
    std::ofstream(data_.Path() / "b & c.txt") << "xyz";
    std::ofstream(data_.Path() / "empty.bin");
    std::ofstream(data_.Path() / "big.bin", std::ios::binary) << big_;
    // Even seconds: listed times keep them (DOS date-times count in steps of two).
    const time_t base = 1614834368;  // 2021-03-04T05:06:08Z
    const char* const names[] = {"a.txt", "b & c.txt", "empty.bin", "big.bin"};
    for (int i = 0; i < 4; ++i) SetModified(data_.Path() / names[i], base + i * 86402);
    for (int i = 0; i < 4; ++i)
      listing_.insert(std::string("file\t") + names[i] + "\t" +
                      std::to_string(fs::file_size(data_.Path() / names[i])) + "\t" +
                      Utc(base + i * 86402));
    server_ = MakeWebServer("lighttpd");
    server_->Start(data_.Path(), {.executable = bin_.Path() / "NorvoTransferWS"});
  }

  void Settings(const std::string& lines) {
    std::ofstream(bin_.Path() / "NorvoTransferWS_WSDLADMIN.INI") << "[Service]\n" << lines;
  }

  std::string WsdlUrl() const { return server_->BaseUrl() + "/wsdl/INorvoTransfer"; }

  // Runs `client` (argv without its arguments) in a fresh folder and checks every line it
  // prints and every file it moved.
  void ExpectEveryCallWorks(const std::vector<std::string>& client) {
    const fs::path work = work_.Path() / ("run" + std::to_string(++runs_));
    fs::create_directory(work);
    std::vector<std::string> argv = client;
    for (const char* arg : {"", "empty.bin", "big.bin"}) argv.push_back(arg);
    const ProcessResult r = RunTool(argv, work);
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::set<std::string> expected = listing_;
    for (const auto& [name, size] : {std::pair<std::string, size_t>{"empty.bin", 0}, {"big.bin", big_.size()}}) {
      expected.insert("downloaded\t" + name + "\t" + std::to_string(size));
      expected.insert("uploaded\tcopy-" + name + "\t" + std::to_string(size));
    }
    expected.insert("fault\tServer\tCannot open file \"" + (data_.Path() / "missing.bin").string() +
                    "\". No such file or directory");
    EXPECT_EQ(Lines(r.out), expected) << r.out;

    EXPECT_EQ(ReadFile(work / "empty.bin"), "");
    EXPECT_TRUE(ReadFile(work / "big.bin") == big_) << "the downloaded 5 MiB differ";
    EXPECT_TRUE(fs::exists(data_.Path() / "copy-empty.bin"));
    EXPECT_EQ(ReadFile(data_.Path() / "copy-empty.bin"), "");
    EXPECT_TRUE(ReadFile(data_.Path() / "copy-big.bin") == big_) << "the uploaded 5 MiB differ";
    fs::remove(data_.Path() / "copy-empty.bin");
    fs::remove(data_.Path() / "copy-big.bin");
  }

  TempDir bin_{"norvo-e2e-bin"};
  TempDir data_{"norvo-e2e-data"};
  TempDir work_{"norvo-e2e-client"};
  std::unique_ptr<WebServer> server_;
  const std::string big_ = PatternBytes(5 << 20);
  std::set<std::string> listing_;
  int runs_ = 0;
};

// Mono reads references only among the Body's children: MultiRefsInBody. It warns about
// the binding's message attributes (WS-I R2028/R2029) and goes on.
TEST_F(ProxyClients, DotNetThroughMonoWsdlProxy) {
  for (const char* tool : {kMono, kMonoWsdl, kMcs})
    ASSERT_EQ(access(tool, X_OK), 0) << tool << " is missing: bash scripts/install-deps.sh installs mono-devel";
  Settings("MultiRefsInBody = 1\n");
  const fs::path build = work_.Path() / "build";
  fs::create_directory(build);
  const ProcessResult proxy = RunTool({kMonoWsdl, "-nologo", "-out:Proxy.cs", WsdlUrl()}, build);
  ASSERT_EQ(proxy.exitCode, 0) << proxy.out;
  const ProcessResult compiled =
      RunTool({kMcs, "-nologo", "-out:TransferClient.exe", "-r:System.Web.Services.dll", "Proxy.cs",
           (SourceDir() / "tests/e2e/dotnet/TransferClient.cs").string()},
          build);
  ASSERT_EQ(compiled.exitCode, 0) << compiled.out;

  const std::vector<std::string> client = {kMono, (build / "TransferClient.exe").string()};
  ExpectEveryCallWorks(client);
  Settings("MultiRefsInBody = 1\nStrictWsdl = 1\n");
  ExpectEveryCallWorks(client);
}

// Axis refuses the binding's message attributes (through wsdl4j): StrictWsdl. It reads
// the listing's references where the default encoding puts them.
TEST_F(ProxyClients, JavaThroughAxisWsdl2JavaProxy) {
  for (const char* tool : {kJava, kJavac})
    ASSERT_EQ(access(tool, X_OK), 0) << tool << " is missing: bash scripts/install-deps.sh installs default-jdk-headless";
  ASSERT_TRUE(fs::exists("/usr/share/java/axis.jar")) << "bash scripts/install-deps.sh installs libaxis-java";
  Settings("StrictWsdl = 1\n");
  const fs::path build = work_.Path() / "build";
  fs::create_directory(build);
  std::vector<std::string> generate = {kJava};
  generate.insert(generate.end(), kQuickJvm.begin(), kQuickJvm.end());
  for (const std::string& arg : {std::string("-cp"), AxisClassPath(), std::string("org.apache.axis.wsdl.WSDL2Java"),
                                 std::string("-o"), std::string("generated"), WsdlUrl()})
    generate.push_back(arg);
  const ProcessResult proxy = RunTool(generate, build);
  ASSERT_EQ(proxy.exitCode, 0) << proxy.out;
  std::vector<std::string> compile = {kJavac, "-nowarn", "-encoding", "UTF-8", "-cp", AxisClassPath(), "-d", "classes",
                                      (SourceDir() / "tests/e2e/java/TransferClient.java").string()};
  for (const auto& entry : fs::recursive_directory_iterator(build / "generated"))
    if (entry.path().extension() == ".java") compile.push_back(entry.path().string());
  const ProcessResult compiled = RunTool(compile, build);
  ASSERT_EQ(compiled.exitCode, 0) << compiled.out;

  std::vector<std::string> client = {kJava};
  client.insert(client.end(), kQuickJvm.begin(), kQuickJvm.end());
  client.insert(client.end(), {"-cp", (build / "classes").string() + ":" + AxisClassPath(), "TransferClient"});
  ExpectEveryCallWorks(client);
  Settings("MultiRefsInBody = 1\nStrictWsdl = 1\n");
  ExpectEveryCallWorks(client);
}

// wsdl4j loads the WSDL of every published interface, from the WSDL paths and as
// IWSDLPublish returns it, once StrictWsdl is set; without it, it refuses the binding's
// first input, as Axis does.
TEST_F(ProxyClients, EveryWsdlLoadsInWsdl4jWithStrictWsdl) {
  ASSERT_EQ(access(kJava, X_OK), 0) << "bash scripts/install-deps.sh installs default-jdk-headless";
  const std::vector<std::string> interfaces = {"INorvoTransfer", "IWSDLPublish", "InquireSoap"};
  const auto check = [&](const std::string& settings) {
    Settings(settings);
    std::vector<std::string> argv = {kJava};
    argv.insert(argv.end(), kQuickJvm.begin(), kQuickJvm.end());
    argv.insert(argv.end(), {"-cp", "/usr/share/java/wsdl4j.jar",
                             (SourceDir() / "tests/e2e/java/WsdlCheck.java").string()});
    for (const std::string& name : interfaces) {
      argv.push_back(server_->BaseUrl() + "/wsdl/" + name);
      // The same document through the publisher's own interface.
      const std::string call = "<NS1:GetWSDLForPortType xmlns:NS1=\"http://www.norvotransfer.net/namespaces/Types\">"
                               "<PortType>" + name + "</PortType></NS1:GetWSDLForPortType>";
      const HttpResponse answer =
          HttpPost(server_->Port(), "/soap/IWSDLPublish", {{"Content-Type", "text/xml"}},
                   "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<SOAP-ENV:Body>" + call + "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
      const std::unique_ptr<XmlDocument> doc = ParseXml(answer.body);
      const XmlElement* ret = doc->DocumentElement()->FirstChildElement()->FirstChildElement()->FirstChildElement();
      std::string text;
      for (const auto& c : ret->Children())
        if (c->IsText()) text += c->AsTextNode()->Data();
      const fs::path file = work_.Path() / (name + "-" + std::to_string(++runs_) + ".wsdl");
      std::ofstream(file, std::ios::binary) << text;
      argv.push_back(file.string());
    }
    return RunTool(argv, work_.Path());
  };
  const ProcessResult strict = check("StrictWsdl = 1\n");
  EXPECT_EQ(strict.exitCode, 0) << strict.out;
  EXPECT_EQ(Lines(strict.out).size(), 2 * interfaces.size()) << strict.out;

  const ProcessResult plain = check("");
  EXPECT_EQ(plain.exitCode, 1) << plain.out;
  EXPECT_NE(plain.out.find("refused " + server_->BaseUrl() +
                           "/wsdl/INorvoTransfer: WSDLException (at /definitions/binding/operation[1]/input): "
                           "faultCode=INVALID_WSDL: Encountered illegal extension attribute 'message'."),
            std::string::npos)
      << plain.out;
}

}  // namespace
}  // namespace norvo::e2e
