// Runs a test in a given time zone and puts the previous TZ back afterwards; shared by
// every test folder that depends on the zone.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace norvo {

class ZoneScope {
public:
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneScope() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

private:
  std::optional<std::string> old_;
};

// POSIX zone strings without daylight saving, so the offset does not depend on the date.
constexpr const char* kZoneMinus3 = "<-03>3";
constexpr const char* kZoneUtc = "UTC0";
constexpr const char* kZonePlus530 = "<+0530>-5:30";

}  // namespace norvo
