// Where the stages report what they did: the activity log implements it,
// tests record it. Each call is one whole line.
#pragma once

#include <cstdarg>
#include <string_view>

#include "common/text.h"

namespace vornakel {

class LogSink {
 public:
  virtual ~LogSink() = default;

  // Writes one message line that starts with the current time of day and a
  // blank, followed by `text`.
  virtual void write_timed(std::string_view text) = 0;

  // Formats a message and writes it with write_timed(). The format must be a
  // literal; caller data only ever goes in as a value.
  void log_line(const char* format, ...) VORNAKEL_PRINTF(2, 3) {
    std::va_list args;
    va_start(args, format);
    write_timed(vformat_text(format, args));
    va_end(args);
  }
};

// A sink that keeps nothing, for a stage run where nothing may be written.
class NullLog final : public LogSink {
 public:
  void write_timed(std::string_view /*text*/) override {}
};

}  // namespace vornakel
