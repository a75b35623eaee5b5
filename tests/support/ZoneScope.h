// Runs a test in a given time zone and puts the previous TZ back afterwards; shared by
// every test folder that depends on the zone.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/SystemSkips.h"

namespace norvo {

class ZoneScope {
public:
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    Set(tz);
  }
  ~ZoneScope() { Set(old_ ? old_->c_str() : nullptr); }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

private:
  // Windows takes its zone from the system, not from TZ: the tests that need one are
  // skipped there (NORVO_SKIP_WITHOUT_TZ), and this only keeps the variable in step.
  static void Set(const char* tz) {
#ifdef _WIN32
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
#else
    if (tz)
      setenv("TZ", tz, 1);
    else
      unsetenv("TZ");
    tzset();
#endif
  }
  std::optional<std::string> old_;
};

// POSIX zone strings without daylight saving, so the offset does not depend on the date.
constexpr const char* kZoneMinus3 = "<-03>3";
constexpr const char* kZoneUtc = "UTC0";
constexpr const char* kZonePlus530 = "<+0530>-5:30";

}  // namespace norvo
