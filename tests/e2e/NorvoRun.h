// Runs the norvo client for end-to-end tests: its standard output and standard error
// kept apart (both are files, never a terminal), standard input from given bytes, and its
// exit status.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norvo::e2e {

std::filesystem::path ClientExecutable();

struct NorvoResult {
  int exitCode = -1;  // 128 + signal number when killed
  std::string out;
  std::string err;
};

// Runs `norvo args...` in `cwd` with the current environment plus `env` (an empty value
// removes the variable).
NorvoResult RunNorvo(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const std::map<std::string, std::string>& env = {},
                     std::string_view input = {});

}  // namespace norvo::e2e
