// Test doubles for the run's reporting: a log that keeps its lines, and a
// guard that sets the time zone for one test.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"
#include "platform/environment.h"

namespace vornakel::testing {

// Keeps each message line without its time prefix.
class RecordingLog final : public LogSink {
 public:
  void write_timed(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Sets TZ while it lives and restores the earlier value afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const std::string& zone)
      : saved_(platform::SystemEnvironment().get("TZ")) {
    platform::set_process_variable("TZ", zone);
  }
  ~ZoneGuard() {
    platform::set_process_variable("TZ", saved_.value_or(""), !saved_);
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace vornakel::testing
