// The running executable's file name, read once at start-up: it names the service on its
// pages (the program name) and locates the optional administration file beside it.
#pragma once

#include <string>
#include <string_view>

namespace norvo {

struct TExecutableNames {
  std::string path;         // full path of the executable; empty when it cannot be read
  std::string programName;  // file name without folder and extension: "NorvoTransferWS"
  std::string adminFile;    // path without extension + "_WSDLADMIN.INI"; empty without a path
};

// The running executable's full path as the system gives it (/proc/self/exe,
// GetModuleFileNameW); empty when it cannot be read.
std::string ReadExecutablePath();

// Names derived from an executable path. The file name follows the last separator the
// system uses (PathSyntax.h); the extension starts at the last "." of the file name part.
TExecutableNames ExecutableNamesFrom(std::string_view exePath);

// The running executable's names, from ReadExecutablePath() on first use.
const TExecutableNames& RunningExecutable();

// Makes RunningExecutable() answer for another path from now on. For tests that need
// an administration file of their own.
void OverrideRunningExecutable(std::string_view exePath);

}  // namespace norvo
