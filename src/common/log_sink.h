// Where the stages report what they did: the activity log implements it,
// tests record it. Each call is one whole line.
#pragma once

#include <string>
#include <string_view>

#if defined(__GNUC__) || defined(__clang__)
#define VORNAKEL_PRINTF(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define VORNAKEL_PRINTF(format_index, first_arg)
#endif

namespace vornakel {

// printf-style formatting into a string of any length.
std::string format_text(const char* format, ...) VORNAKEL_PRINTF(1, 2);

class LogSink {
 public:
  virtual ~LogSink() = default;

  // Writes one message line that starts with the current time of day and a
  // blank, followed by `text`.
  virtual void write_timed(std::string_view text) = 0;

  // Formats a message and writes it with write_timed(). The format must be a
  // literal; caller data only ever goes in as a value.
  void log_line(const char* format, ...) VORNAKEL_PRINTF(2, 3);
};

}  // namespace vornakel
