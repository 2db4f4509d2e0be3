// VORNAKEL.LOG, the activity log: one block of lines per run, every line a
// DOS text line. A new file starts with one header line.
#pragma once

#include <string>
#include <string_view>

#include "common/log_sink.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vornakel {

// "HH:MM:SS", 24-hour clock.
std::string time_of_day_text(const platform::LocalTime& time);

// "MM/DD/YY"; YY is the year less 1900 before 2000 and less 2000 from then.
std::string date_text(const platform::LocalTime& time);

class ActivityLog final : public LogSink {
 public:
  // `clock` must outlive the log; every line reads it afresh.
  explicit ActivityLog(platform::Clock& clock) : clock_(clock) {}

  // Opens the log at `log_path`: a new file is created exclusively and gets
  // the header line, so two runs starting at once never both write it; an
  // existing one is opened for appending. Then writes the separator and the
  // begin line. Returns 0, or -1 when the log cannot be opened or created.
  int open_activity_log(std::string_view log_path, platform::FileSystem& fs);

  // Writes the time of day, a blank and `text` as one line, in one write,
  // so lines of runs on other nodes never mix inside a line. Write errors
  // are not acted upon.
  void write_timed(std::string_view text) override;

  // The end line of a run.
  void log_end();

  void close_activity_log();

 private:
  void write_line(std::string_view text);

  platform::Clock& clock_;
  platform::File file_;
};

}  // namespace vornakel
