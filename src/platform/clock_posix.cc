#include <time.h>

#include "platform/clock.h"

// The zone is read once per process (localtime_r does so on first use);
// set_process_variable() reloads it when TZ changes.

namespace vornakel::platform {

std::int64_t SystemClock::now_utc() {
  return static_cast<std::int64_t>(::time(nullptr));
}

LocalTime to_local_time(std::int64_t utc_seconds) {
  LocalTime local;
  const time_t t = static_cast<time_t>(utc_seconds);
  struct tm parts {};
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
