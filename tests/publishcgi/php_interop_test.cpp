// Interoperability: PHP's SoapClient reads the WSDL the program serves and calls the
// three operations, each exchange running the CGI program instead of going over HTTP.
#ifdef _WIN32
#include <gtest/gtest.h>

// Suite and test name equal those of the other branch, so the test shows up on both platforms and
// is reported here as skipped.
TEST(PhpSoapClient, ListsDownloadsAndUploadsThroughTheServedWsdl) {
  GTEST_SKIP() << "Linux only: PHP is a Linux program that a Windows test cannot start; tests/e2e-windows runs PHP SoapClient against the .exe through lighttpd and wine";
}
#else
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "cgi/CgiRun.h"

using namespace norvo::cgitest;

namespace {

// Standard output of a shell command, and its exit status.
std::string RunShell(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    // A normal exit status lies between 0 and 255, so -1 can't be mistaken for one. It also marks
    // a command that a signal ended.
    status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose returns a wait status, not the exit code: an exit with 3 typically arrives as 768, and
  // WEXITSTATUS turns it back into 3.
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// Single quotes keep the shell from splitting at blanks or expanding a dollar sign. The text
// itself must hold no single quote, which would end the quoting.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(PhpSoapClient, ListsDownloadsAndUploadsThroughTheServedWsdl) {
  int status = 0;
  const std::string modules = RunShell("php -m 2>/dev/null", status);
  // The line breaks on both sides make this match a whole line of the module list, so a longer
  // name that merely contains soap doesn't count.
  if (status != 0 || modules.find("\nsoap\n") == std::string::npos)
    GTEST_SKIP() << "php with the soap extension is not installed (scripts/install-deps.sh installs php-cli and php-soap)";

  std::string dir = std::filesystem::temp_directory_path() / "norvo-php-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer,
  // and the paths below can be built only after it.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string data = dir + "/data/";
  std::filesystem::create_directory(data);
  std::ofstream(data + "hello.txt", std::ios::binary) << "hello world";

  const CgiAnswer wsdl = ParseCgiOutput(RunCgi(CgiRequestEnv("GET", "/wsdl/INorvoTransfer"), "").out);
  ASSERT_EQ(wsdl.Header("Content-Type"), "text/xml");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before PHP opens it.
  std::ofstream(dir + "/service.wsdl", std::ios::binary) << wsdl.body;

  // Standard error is joined to standard output, so a PHP warning also breaks the exact comparison
  // below and appears in its message.
  const std::string out =
      RunShell("php " + Quoted(std::string(NORVO_SOURCE_DIR) + "/tests/publishcgi/cgi_soap_client.php") + " " +
              Quoted(NORVO_EXE) + " " + Quoted(dir + "/service.wsdl") + " " + Quoted(data) + " 2>&1",
          status);
  EXPECT_EQ(status, 0) << out;
  // The download is the Base64 text of hello world, whose 11 bytes match the listed size. JSON
  // writes a slash as backslash and slash, hence the escape in the last value.
  EXPECT_EQ(out,
            "{\"functions\":[\"TDinRemoteFileArray AvailableFiles(string $Folder)\","
            "\"base64Binary Download(string $Arq)\",\"void Upload(string $Arq, base64Binary $Data)\"],"
            "\"files\":[{\"Name\":\"hello.txt\",\"Size\":11}],"
            "\"download\":\"aGVsbG8gd29ybGQ=\",\"roundTrip\":\"AAFiaW5hcnn\\/\"}\n");
  // With an error code remove_all reports failure without throwing, so a folder that can't be
  // removed doesn't fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
#endif  // _WIN32
