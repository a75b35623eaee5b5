// Named temporary files that a stop signal removes before it ends the process. A CGI
// process is ended by its web server with SIGTERM (or SIGHUP, or SIGINT from a terminal)
// when the client goes away; by default that would leave behind a temporary file that has
// a name (file systems without O_TMPFILE, and the moment before a rename). Once enabled,
// such a signal removes every armed name and then ends the process by the same signal, as
// it would have ended without a handler. The handlers are installed only when the first
// name is armed, so requests that never name a file make no call for them.
//
//   EnableRemovalOnSignal();           // a CGI process, once at start
//   RemovalOnSignal removal;
//   removal.Arm(dirFd, ".name.XXXX");  // from now on a stop signal removes it
//   removal.Disarm();                  // renamed or removed: nothing left to remove
#pragma once

#include <string>

namespace norvo {

// From now on Arm takes effect in this process. Not for a FastCGI server, whose stop
// signals end the process only between requests.
void EnableRemovalOnSignal() noexcept;

class RemovalOnSignal {
public:
  RemovalOnSignal() = default;
  RemovalOnSignal(const RemovalOnSignal&) = delete;
  RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;
  ~RemovalOnSignal() { Disarm(); }

  // A stop signal removes `name` in folder `dir` (AT_FDCWD or an open folder, which must
  // stay open until Disarm). Does nothing unless enabled, or when too many names are armed
  // at once (a handful), or when the name is longer than a path may be.
  void Arm(int dir, const std::string& name) noexcept;
  void Disarm() noexcept;

private:
  int slot_ = -1;
};

}  // namespace norvo
