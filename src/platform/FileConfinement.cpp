// The confinement of the current request, and the settings every system shares.
#include "platform/FileConfinement.h"

namespace norvo {

namespace {
// Keeps a per-thread pointer to the confinement in force; scopes set and restore it, and null
// means unconfined.
thread_local const FileConfinement* tCurrent = nullptr;
}  // namespace

FileConfinement FileConfinement::Unusable() {
  FileConfinement c;
  // Also marked confined, so that Confined() does not report free access.
  c.confined_ = true;
  c.unusable_ = true;
  return c;
}

FileError FileConfinement::Availability() const noexcept {
  return unusable_ ? FileError::RootUnavailable() : FileError{};
}

const FileConfinement& CurrentConfinement() noexcept {
  static const FileConfinement kUnconfined;
  return tCurrent ? *tCurrent : kUnconfined;
}

ConfinementScope::ConfinementScope(FileConfinement confinement)
    : confinement_(std::move(confinement)), previous_(tCurrent) {
  // Points into this scope's own member, so the scope must outlive its use.
  tCurrent = &confinement_;
}

ConfinementScope::~ConfinementScope() { tCurrent = previous_; }

}  // namespace norvo
