// Skips of tests whose subject exists on one system only, each with its reason in the
// skip message.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
// Skips the current test on Windows, saying why.
#define NORVO_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Linux only: " << reason
#else
#define NORVO_SKIP_ON_WINDOWS(reason) (void)0
#endif

// The tests that set the zone through TZ: on Windows the program takes it from
// GetTimeZoneInformation, the system's setting, which a test cannot change per case.
#define NORVO_SKIP_WITHOUT_TZ() \
  NORVO_SKIP_ON_WINDOWS("the time zone comes from TZ; Windows takes it from GetTimeZoneInformation")
