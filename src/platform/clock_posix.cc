#include <time.h>

#include "platform/clock.h"

namespace vornakel::platform {

std::int64_t SystemClock::now_utc() {
  return static_cast<std::int64_t>(::time(nullptr));
}

LocalTime to_local_time(std::int64_t utc_seconds) {
  LocalTime local;
  const time_t t = static_cast<time_t>(utc_seconds);
  struct tm parts {};
  // localtime_r alone need not read TZ again; tzset makes a changed TZ count.
  ::tzset();
  if (::localtime_r(&t, &parts) == nullptr) return local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.utc_offset_seconds = parts.tm_gmtoff;
  return local;
}

}  // namespace vornakel::platform
