#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <regex>

#include "platform/clock.h"

namespace vornakel::platform {

namespace {

// FILETIME counts 100 ns ticks from 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

std::int64_t ticks_of(const FILETIME& time) {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
      time.dwLowDateTime);
}

// True when `tz` has the form the C runtime reads: a three-letter zone
// name, hours west of UTC with an optional sign and ":MM" or ":MM:SS", then
// optionally a three-letter daylight-saving name ("EST5EDT", "UTC0"). The
// runtime would misread other forms, such as a zone database name or POSIX
// rules after a comma, so those leave the system's own zone in force.
bool in_runtime_form(const char* tz) {
  static const std::regex kRuntimeForm(
      "[A-Za-z]{3}[+-]?[0-9]{1,2}(:[0-9]{1,2}){0,2}([A-Za-z]{3})?");
  return std::regex_match(tz, kRuntimeForm);
}

// The local time by the C runtime's reading of TZ.
std::optional<LocalTime> by_runtime_zone(std::int64_t utc_seconds) {
  // The runtime reads TZ on first use; a test that changes TZ has it read
  // again (testing::set_process_variable()).
  const __time64_t moment = utc_seconds;
  struct tm parts {};
  if (::_localtime64_s(&parts, &moment) != 0) return std::nullopt;
  struct tm as_if_utc = parts;
  const __time64_t wall = ::_mkgmtime64(&as_if_utc);
  if (wall == -1) return std::nullopt;
  return local_time_of(parts, wall - moment);
}

using ToLocalTimeEx = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*,
                                    const SYSTEMTIME*, SYSTEMTIME*);

// The system's local time of the UTC moment `utc`. Windows 7 and later
// apply the daylight-saving rules of that moment's year; where that call is
// missing (Wine), the zone's current rules serve.
bool system_local_time(const SYSTEMTIME& utc, SYSTEMTIME& wall) {
  static const ToLocalTimeEx by_year = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr
               ? nullptr
               : reinterpret_cast<ToLocalTimeEx>(
                     reinterpret_cast<void*>(::GetProcAddress(
                         kernel, "SystemTimeToTzSpecificLocalTimeEx")));
  }();
  if (by_year != nullptr) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
      return false;
    }
    return by_year(&zone, &utc, &wall) != 0;
  }
  return ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &wall) != 0;
}

// The local time by the system's zone.
std::optional<LocalTime> by_system_zone(std::int64_t utc_seconds) {
  if (utc_seconds < -kUnixEpochTicks / kTicksPerSecond ||
      utc_seconds > (INT64_MAX - kUnixEpochTicks) / kTicksPerSecond) {
    return std::nullopt;
  }
  const std::int64_t ticks = utc_seconds * kTicksPerSecond + kUnixEpochTicks;
  const FILETIME utc_file{static_cast<DWORD>(ticks & 0xFFFFFFFF),
                          static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME wall{};
  FILETIME wall_file{};
  if (!::FileTimeToSystemTime(&utc_file, &utc) ||
      !system_local_time(utc, wall) ||
      !::SystemTimeToFileTime(&wall, &wall_file)) {
    return std::nullopt;
  }
  const std::int64_t offset = (ticks_of(wall_file) - ticks) / kTicksPerSecond;
  return LocalTime{wall.wYear,   wall.wMonth,  wall.wDay, wall.wHour,
                   wall.wMinute, wall.wSecond, offset};
}

}  // namespace

std::int64_t SystemClock::now_utc() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return (ticks_of(now) - kUnixEpochTicks) / kTicksPerSecond;
}

LocalTime to_local_time(std::int64_t utc_seconds) {
  // TZ is the C runtime's variable (set by the operator or a Unix-like
  // shell); the runtime's copy of the environment is the one it reads.
  const char* tz = ::getenv("TZ");
  std::optional<LocalTime> local = tz != nullptr && in_runtime_form(tz)
                                       ? by_runtime_zone(utc_seconds)
                                       : by_system_zone(utc_seconds);
  return local ? *local : LocalTime();
}

std::int64_t monotonic_nanoseconds() {
  // The counter's frequency is fixed at boot and never zero on the
  // systems this program runs on.
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  const std::int64_t per_second =
      frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  const std::int64_t whole = count.QuadPart / per_second;
  const std::int64_t part = count.QuadPart % per_second;
  return whole * 1000000000 + part * 1000000000 / per_second;
}

void pause_milliseconds(std::int64_t milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds < 1 ? 1 : milliseconds));
}

}  // namespace vornakel::platform
