#include "callers/local_offset.h"

#include "platform/clock.h"

namespace vornakel {

namespace {

// Half a day: wider than any clock change, narrower than the gap between
// two changes of one zone.
constexpr std::int64_t kHalfDay = 43200;

std::int64_t offset_at_utc(std::int64_t utc_seconds) {
  return platform::to_local_time(utc_seconds).utc_offset_seconds;
}

}  // namespace

std::int64_t utc_offset_of_local_time(std::int64_t local_seconds,
                                      bool after_clock_went_back) {
  // The offsets in force half a day before and after; a local time that
  // each of them maps back onto itself is on that offset.
  const std::int64_t before = offset_at_utc(local_seconds - kHalfDay);
  const std::int64_t after = offset_at_utc(local_seconds + kHalfDay);
  const bool on_before = offset_at_utc(local_seconds - before) == before;
  const bool on_after = offset_at_utc(local_seconds - after) == after;
  if (on_before && on_after) return after_clock_went_back ? after : before;
  if (on_after) return after;
  return before;
}

}  // namespace vornakel
