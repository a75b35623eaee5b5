// Interoperability with the Python SOAP clients zeep and suds: through their WSDL proxies
// they read a listing once the administration file asks for multi-reference elements in
// the Body, where both look for the elements that href refers to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/Subprocess.h"
#include "e2e/WebServer.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// The "NAME SIZE" lines a client printed, as a set.
std::set<std::string> Lines(const std::string& out) {
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

class PythonClients : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (access(kPython, X_OK) != 0) GTEST_FAIL() << "python3 is not installed";
    fs::copy_file(ServiceExecutable(), bin_.Path() / "NorvoTransferWS");
    std::ofstream(bin_.Path() / "NorvoTransferWS_WSDLADMIN.INI") << "[Service]\nMultiRefsInBody = 1\n";
    fs::create_directory(data_.Path() / "empty");
    std::ofstream(data_.Path() / "a.txt") << "hello\n";
    std::ofstream(data_.Path() / "b & c.bin") << "xyz";
    std::ofstream(data_.Path() / "nothing");
    server_ = MakeWebServer("lighttpd");
    server_->Start(data_.Path(), {.executable = bin_.Path() / "NorvoTransferWS"});
  }

  ProcessResult List(const std::string& folder) {
    return RunProcess({kPython, (SourceDir() / "tests/e2e/python/listing_client.py").string(), GetParam(),
                       server_->BaseUrl() + "/wsdl/INorvoTransfer", folder},
                      CurrentEnvironment(), data_.Path());
  }

  TempDir bin_{"norvo-e2e-bin"};
  TempDir data_{"norvo-e2e-data"};
  std::unique_ptr<WebServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Clients, PythonClients, ::testing::Values("zeep", "suds"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(PythonClients, ReadListingThroughTheWsdlProxy) {
  const ProcessResult files = List("");
  ASSERT_EQ(files.exitCode, 0) << files.out;
  EXPECT_EQ(Lines(files.out), (std::set<std::string>{"a.txt 6", "b & c.bin 3", "nothing 0"})) << files.out;

  const ProcessResult empty = List("empty/");
  ASSERT_EQ(empty.exitCode, 0) << empty.out;
  EXPECT_EQ(Lines(empty.out), std::set<std::string>{}) << empty.out;
}

}  // namespace
}  // namespace norvo::e2e
