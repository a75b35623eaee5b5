// Stop signals that remove armed temporary names first. The handler uses only calls that
// are safe in a signal handler (unlinkat, sigaction, raise) and data that is complete
// whenever its slot is marked armed.
#include "platform/posix/RemovalOnSignal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace norvo {

namespace {

// The signals a web server or a terminal ends a CGI process with.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};
// One Upload names at most one file at a time; a little room for more.
constexpr int kSlots = 4;

struct Slot {
  volatile sig_atomic_t armed;
  int dir;
  char name[PATH_MAX];
};

Slot slots[kSlots];
bool enabled = false;
bool installed = false;

extern "C" void RemoveNamesAndStop(int signal) {
  const int saved = errno;
  for (Slot& slot : slots)
    if (slot.armed) ::unlinkat(slot.dir, slot.name, 0);
  // End as the signal would have ended the process without this handler: the signal is
  // blocked while the handler runs and arrives, with its default action, on return.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  errno = saved;
}

void InstallHandlers() noexcept {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &RemoveNamesAndStop;
  sigemptyset(&action.sa_mask);
  // While one stop signal removes the names, another waits.
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) {
    struct sigaction previous;
    // A signal the process was started to ignore stays ignored.
    if (::sigaction(signal, &action, &previous) == 0 && previous.sa_handler == SIG_IGN)
      ::sigaction(signal, &previous, nullptr);
  }
  installed = true;
}

}  // namespace

void EnableRemovalOnSignal() noexcept { enabled = true; }

void RemovalOnSignal::Arm(int dir, const std::string& name) noexcept {
  Disarm();
  if (!enabled || name.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].armed) continue;
    if (!installed) InstallHandlers();
    slots[i].dir = dir;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    // The name is complete before the handler may read it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].armed = 1;
    slot_ = i;
    return;
  }
}

void RemovalOnSignal::Disarm() noexcept {
  if (slot_ < 0) return;
  slots[slot_].armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot_ = -1;
}

}  // namespace norvo
