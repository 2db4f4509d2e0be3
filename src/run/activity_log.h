// VORNAKEL.LOG, the activity log: one block of lines per run, every line a
// DOS text line. A new file starts with one header line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/log_sink.h"
#include "common/result.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vornakel {

// "HH:MM:SS", 24-hour clock.
std::string time_of_day_text(const platform::LocalTime& time);

// "MM/DD/YY"; YY is the year's last two digits.
std::string date_text(const platform::LocalTime& time);

class ActivityLog final : public LogSink {
 public:
  // Opens the log at `log_path` and writes the separator and the begin
  // line. A new log is written with its header under a temporary name and
  // then linked into place, so the header is always its first line, even
  // when several first runs start at once (the runs that come second
  // append), and a log whose header could not be written never appears.
  // An existing log is opened for appending; when it does not end in a
  // line break (a line cut short by a full disk), the block starts on a
  // new line. Fails with the host's reason when the log can be neither
  // opened nor created. `clock` must outlive the log.
  static Result<ActivityLog> open(std::string_view log_path,
                                  platform::FileSystem& fs,
                                  platform::Clock& clock);

  // Writes the time of day, a blank and `text` as one line, in one write,
  // so lines of runs on other nodes never mix inside a line. Write errors
  // do not stop the run; write_failure() keeps the first.
  void write_timed(std::string_view text) override;

  // The end line of a run; its time of day and its date come from one
  // reading of the clock.
  void log_end();

  // Lines written from begin_batch() to end_batch() go out together in one
  // write, whole lines still, so that a stage's lines cost one call and
  // never interleave with another run's. close() ends a batch that is open.
  void begin_batch() { in_batch_ = true; }
  void end_batch();

  // Writes an open batch and closes the log.
  void close();

  // The first write (or close) of the log that failed, with the system's
  // reason; nullopt while every line went out whole.
  const std::optional<Failure>& write_failure() const { return write_failure_; }

 private:
  ActivityLog(platform::Clock& clock, platform::File file)
      : clock_(&clock), file_(std::move(file)) {}
  void write_lines(std::string_view bytes);
  // Keeps the failure of `written`, if it is the first.
  void note(const Status& written);

  platform::Clock* clock_;
  platform::File file_;
  bool in_batch_ = false;
  bool written_ = false;  // the run wrote to the log
  bool regular_ = false;  // a regular file, not the null device
  // Until when the run may wait for the log's lock (monotonic
  // nanoseconds).
  std::int64_t lock_deadline_ = 0;
  std::optional<Failure> write_failure_;
  std::string batch_;
};

}  // namespace vornakel
