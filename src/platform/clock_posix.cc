#include <time.h>

#include "platform/clock.h"

// The zone is read once per process (localtime_r does so on first use);
// a test that changes TZ has it reloaded (testing::set_process_variable()).

namespace vornakel::platform {

std::int64_t SystemClock::now_utc() {
  return static_cast<std::int64_t>(::time(nullptr));
}

LocalTime to_local_time(std::int64_t utc_seconds) {
  const time_t t = static_cast<time_t>(utc_seconds);
  struct tm parts {};
  if (::localtime_r(&t, &parts) == nullptr) return LocalTime{};
  return local_time_of(parts, parts.tm_gmtoff);
}

std::int64_t monotonic_nanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void pause_milliseconds(std::int64_t milliseconds) {
  struct timespec pause {};
  pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
  pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
  if (milliseconds < 1) pause.tv_nsec = 1000000;
  // A signal may end the pause early; the caller measures the time anyway.
  ::nanosleep(&pause, nullptr);
}

}  // namespace vornakel::platform
