// The offset from UTC of a local clock time as the log and LASTCALL.FD
// count it (seconds since 1970 of the local clock, no zone applied).
#pragma once

#include <cstdint>

namespace vornakel {

// The seconds east of UTC that the host's zone had at `local_seconds`. A
// time that the zone's clock showed twice (the hour repeated when daylight
// saving ends) has two offsets: the earlier one (before the change) unless
// `after_clock_went_back`. A time the clock skipped (the hour lost when
// daylight saving starts) takes the offset that was in force just before.
std::int64_t utc_offset_of_local_time(std::int64_t local_seconds,
                                      bool after_clock_went_back);

}  // namespace vornakel
