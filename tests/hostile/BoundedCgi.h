// Runs the CGI executable under resource ceilings, for requests built to hurt it:
//   - address space: unbounded allocation ends in a failed allocation, not a full machine;
//   - CPU time: a request that costs quadratic time ends with SIGXCPU;
//   - stack (the usual 8 MiB): recursion over a deep tree fails here as it would under a
//     web server, whatever the test runner's own limit;
//   - no core files.
// The wall-clock guard kills the child only when it hangs (waiting for input it will
// never get, for example); it is far above any honest run time and asserts nothing about
// speed.
#pragma once

#include <string>
#include <string_view>

#include "cgi/CgiRun.h"

namespace norvo::hostile {

using cgitest::CgiEnv;
using cgitest::CgiResult;
using cgitest::kUnderAsan;

struct Ceilings {
  rlim_t addressSpace = rlim_t{1} << 30;  // 1 GiB
  rlim_t cpuSeconds = 120;
  rlim_t stack = rlim_t{8} << 20;
  int wallMs = 300000;  // hang guard only
};

// Runs the program; throws only when it cannot be started.
inline CgiResult RunBounded(const CgiEnv& env, std::string_view input, const std::string& workingDirectory,
                            const Ceilings& ceilings = {}) {
  cgitest::CgiOptions options;
  options.workingDirectory = workingDirectory;
  options.timeoutMs = ceilings.wallMs;
  options.limits.addressSpace = ceilings.addressSpace;
  options.limits.cpuSeconds = ceilings.cpuSeconds;
  options.limits.stack = ceilings.stack;
  options.limits.noCoreFiles = true;
  return cgitest::RunCgi(env, input, options);
}

}  // namespace norvo::hostile
