#include "callers/local_offset.h"

#include <gtest/gtest.h>

#include "testing/recording_log.h"

namespace vornakel {
namespace {

TEST(UtcOffsetOfLocalTime, TakesTheOffsetTheCallWasOn) {
  // New York's rules: summer time from the second Sunday of March at 02:00
  // to the first Sunday of November at 02:00.
  testing::ZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
  constexpr std::int64_t kNovember1 = 20758 * std::int64_t{86400};
  constexpr std::int64_t kMarch8 = 20520 * std::int64_t{86400};
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kEdt = -4 * kHour;
  constexpr std::int64_t kEst = -5 * kHour;
  const struct {
    const char* label;
    std::int64_t local;
    bool after_clock_went_back;
    std::int64_t offset;
  } cases[] = {
      {"summer", kNovember1 - kHour, false, kEdt},
      {"summer, whatever the log showed", kNovember1 - kHour, true, kEdt},
      {"the repeated hour, first round", kNovember1 + kHour + 1800, false,
       kEdt},
      {"the repeated hour, second round", kNovember1 + kHour + 1800, true,
       kEst},
      {"winter", kNovember1 + 3 * kHour, false, kEst},
      {"the hour that spring skips", kMarch8 + 2 * kHour + 1800, false, kEst},
      {"after spring's change", kMarch8 + 3 * kHour, false, kEdt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utc_offset_of_local_time(c.local, c.after_clock_went_back),
              c.offset)
        << c.label;
  }
}

}  // namespace
}  // namespace vornakel
