#include "callers/local_offset.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.h"
#include "testing/recording_log.h"

namespace vornakel {
namespace {

constexpr std::int64_t kHour = 3600;

// The first moment (UTC) from `from` to `to` at which the zone's offset
// changes, found an hour at a time; nullopt when it never does.
std::optional<std::int64_t> offset_change(std::int64_t from, std::int64_t to) {
  const std::int64_t first = platform::to_local_time(from).utc_offset_seconds;
  for (std::int64_t at = from; at <= to; at += kHour) {
    if (platform::to_local_time(at).utc_offset_seconds != first) return at;
  }
  return std::nullopt;
}

TEST(UtcOffsetOfLocalTime, TakesTheOffsetTheCallWasOn) {
  // New York's zone, with the rules of daylight saving that the host's C
  // library has for it; the changes of 2026 are looked up, not assumed.
  testing::ZoneGuard zone("EST5EDT");
  constexpr std::int64_t kJune2026 = 1780272000;     // 2026-06-01 00:00 UTC
  constexpr std::int64_t kJanuary2026 = 1767225600;  // 2026-01-01 00:00 UTC
  constexpr std::int64_t kEdt = -4 * kHour;
  constexpr std::int64_t kEst = -5 * kHour;
  const std::optional<std::int64_t> autumn =
      offset_change(kJune2026, kJune2026 + 214 * (24 * kHour));
  const std::optional<std::int64_t> spring =
      offset_change(kJanuary2026, kJune2026);
  if (!autumn || !spring) GTEST_SKIP() << "the host keeps EST5EDT on EST";
  // In local clock seconds: the clock shows [back, back + 1 hour) twice
  // from `autumn` on, and skips [skipped, skipped + 1 hour) at `spring`.
  const std::int64_t back = *autumn + kEst;
  const std::int64_t skipped = *spring + kEst;
  const struct {
    const char* label;
    std::int64_t local;
    bool after_clock_went_back;
    std::int64_t offset;
  } cases[] = {
      {"summer", back - kHour, false, kEdt},
      {"summer, whatever the log showed", back - kHour, true, kEdt},
      {"the repeated hour, first round", back + 1800, false, kEdt},
      {"the repeated hour, second round", back + 1800, true, kEst},
      {"winter", back + 2 * kHour, false, kEst},
      {"the hour that spring skips", skipped + 1800, false, kEst},
      {"after spring's change", skipped + kHour, false, kEdt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utc_offset_of_local_time(c.local, c.after_clock_went_back),
              c.offset)
        << c.label;
  }
}

}  // namespace
}  // namespace vornakel
