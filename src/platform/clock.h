// The clock, behind an interface so a run can be given a fixed time. Local
// times follow the host's zone (TZ, or the system's zone).
#pragma once

#include <cstdint>
#include <ctime>

namespace vornakel::platform {

struct LocalTime {
  int year = 1970;  // e.g. 2026
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Seconds east of UTC in force at that moment, daylight saving included
  // only while it is in force.
  std::int64_t utc_offset_seconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t now_utc() = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_utc() override;
};

// Nanoseconds from a fixed moment, never going back; for measuring a wait.
std::int64_t monotonic_nanoseconds();

// Sleeps for about `milliseconds` (at least 1); a signal may end it early.
void pause_milliseconds(std::int64_t milliseconds);

// The fields of the C library's broken-down time `parts`, with the offset
// east of UTC that was in force then.
inline LocalTime local_time_of(const std::tm& parts,
                               std::int64_t utc_offset_seconds) {
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec,
                   utc_offset_seconds};
}

// The host zone's local time at `utc_seconds`.
LocalTime to_local_time(std::int64_t utc_seconds);

}  // namespace vornakel::platform
