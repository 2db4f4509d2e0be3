// Test doubles for the run's reporting: a log that keeps its lines, a clock
// that stands still, and a guard that sets the time zone for one test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "testing/host_testing.h"

namespace vornakel::testing {

// Keeps each message line without its time prefix.
class RecordingLog final : public LogSink {
 public:
  void write_timed(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Always the same moment, or one that advances only when told.
class FixedClock final : public platform::Clock {
 public:
  explicit FixedClock(std::int64_t utc_seconds) : now_(utc_seconds) {}
  std::int64_t now_utc() override { return now_; }
  void set(std::int64_t utc_seconds) { now_ = utc_seconds; }

 private:
  std::int64_t now_;
};

// Sets TZ while it lives and restores the earlier value afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const std::string& zone)
      : saved_(platform::SystemEnvironment().get("TZ")) {
    set_process_variable("TZ", zone);
  }
  ~ZoneGuard() { set_process_variable("TZ", saved_.value_or(""), !saved_); }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace vornakel::testing
