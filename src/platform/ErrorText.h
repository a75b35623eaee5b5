// The operating system's text for a failed call, in the form the open and create messages
// show it: no trailing white space, control characters or periods.
#pragma once

#include <string>
#include <string_view>

namespace norvo {

// Shown instead of a system text when another process holds the file's lock (POSIX; on
// Windows the system's own text for a sharing violation is shown).
inline constexpr std::string_view kFileInUseText = "The file is in use by another process";
// Shown when the folder the service is confined to, or its settings, cannot be used.
inline constexpr std::string_view kFileRootUnavailableText =
    "The folder this service keeps its files in cannot be used";

// The system's text for an error code, trimmed as below: strerror of an errno value on
// POSIX systems, FormatMessage of a GetLastError code on Windows.
std::string SystemErrorText(int errnum);

// Drops every trailing character that is white space, a control character or a period.
std::string_view TrimErrorText(std::string_view text) noexcept;

// Why an open or create failed: the system's error code of the failing call (errno, or
// GetLastError on Windows), another process holding the file's lock, or a confinement
// that cannot be used.
struct FileError {
  int code = 0;
  bool inUse = false;
  bool rootUnavailable = false;

  bool Failed() const noexcept { return code != 0 || inUse || rootUnavailable; }
  // The system text of `code`, kFileInUseText or kFileRootUnavailableText.
  std::string Text() const;

  static FileError FromErrno() noexcept;  // from errno (GetLastError on Windows)
  static FileError FromCode(int code) noexcept { return {code, false}; }
  static FileError InUse() noexcept { return {0, true}; }
  static FileError RootUnavailable() noexcept { return {0, false, true}; }
};

}  // namespace norvo
