// Shared set-up of the publisher tests: the registry filled as at program start, a
// request/response pair built from CGI variables, the web module's own publisher, and a
// temporary folder that stands in for the executable's folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/CGIEnvironment.h"
#include "host/CGIRequest.h"
#include "host/CGIResponse.h"
#include "host/UWM.h"
#include "platform/ExecutablePath.h"
#include "publish/WSDLHTMLPublish.h"
#include "support/TempFolder.h"

namespace norvo::publishtest {

// The registry as the program fills it at start-up, once per test program.
inline void EnsureRegistered() {
  static const bool done = (RegisterUnits(), true);
  (void)done;
}

inline const char kScript[] = "/cgi-bin/NorvoTransferWS";
inline const char kBase[] = "http://localhost/cgi-bin/NorvoTransferWS";

// One request and its response. Default variables: GET, SERVER_PROTOCOL, HTTP_HOST
// "localhost", SERVER_PORT "80", SCRIPT_NAME kScript; `extra` overrides (an empty value
// removes the variable).
struct Exchange {
  explicit Exchange(const std::string& path, std::vector<TCGIEnvironment::TVariable> extra = {})
      : input(""), request(Environment(path, std::move(extra)), input), response(request, output) {}

  static TCGIEnvironment Environment(const std::string& path,
                                     std::vector<TCGIEnvironment::TVariable> extra) {
    std::vector<TCGIEnvironment::TVariable> vars = {
        {"REQUEST_METHOD", "GET"}, {"PATH_INFO", path},     {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"HTTP_HOST", "localhost"}, {"SERVER_PORT", "80"}, {"SCRIPT_NAME", kScript}};
    for (auto& [name, value] : extra) {
      bool replaced = false;
      for (auto it = vars.begin(); it != vars.end(); ++it)
        if (it->first == name) {
          if (value.empty())
            vars.erase(it);
          else
            it->second = value;
          replaced = true;
          break;
        }
      if (!replaced && !value.empty()) vars.emplace_back(name, value);
    }
    return TCGIEnvironment(std::move(vars));
  }

  TStringInput input;
  TCGIRequest request;
  TStringOutput output;
  TCGIResponse response;
};

// A fresh folder that plays the executable's folder: the running program
// is taken to be <folder>/NorvoTransferWS for the test's life.
class PublisherTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureRegistered();
    dir_ = MakeTempFolder("norvo-publish");
    OverrideRunningExecutable(dir_ + "/NorvoTransferWS");
    module_ = std::make_unique<TWM1>();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The web module's publisher, as the stored description sets it up.
  TWSDLHTMLPublish& Publisher() { return dynamic_cast<TWSDLHTMLPublish&>(*module_->WSDLHTMLPublish1); }
  std::string AdminFile() const { return dir_ + "/NorvoTransferWS_WSDLADMIN.INI"; }
  void WriteAdminFile(const std::string& text) const { std::ofstream(AdminFile(), std::ios::binary) << text; }

  std::string dir_;
  std::unique_ptr<TWM1> module_;
};

// Text written with "\n" line ends, turned into CR LF.
inline std::string CrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace norvo::publishtest
