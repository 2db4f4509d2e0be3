// The calls that VORNAKEL.LOG recorded, read back from the log's text.
//
// A call is a record that a run wrote: the line "HH:MM:SS + LASTCALL.FD
// updated successfully", right after it the six caller lines (User Name,
// From, User #, Level, Speed, Node), each in the exact form the run writes
// (see common/log_format.h), and right after them the run's end line. The
// run writes these eight lines in one append, so they stay together when
// runs on several nodes write at once, while a run's begin line may be
// followed by other runs' lines. The call's time is the local clock time of
// the "+" line on the date of its own end line (the day before when
// midnight passed in between). Everything else is passed over and counted:
// runs that stopped before the record, records whose lines are not all
// there (torn), lines of no form the log has (foreign, garbled, cut short
// or longer than any line of the log), blocks of other versions, and
// Ctrl-Z bytes (a DOS editor's end of text, after which the run went on
// appending).
//
// So a parser that starts at a separator line (a run's first) finds the
// same calls from there on as one that read the log from its start.
//
// The log is read as DOS text (a line ends at LF, a CR before it is
// dropped), in chunks, keeping at most one line of kMaxLineBytes: memory
// does not grow with the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vornakel {

inline constexpr std::int64_t kSecondsPerDay = 86400;

// One recorded call.
struct Call {
  std::string name;  // the caller's bytes, code page 437 (at most 30)
  std::string city;  // at most 40
  std::uint16_t user_number = 0;
  std::uint16_t level = 0;
  std::uint16_t speed = 0;
  std::uint16_t node = 0;
  // Local clock seconds since 1970-01-01 00:00:00, as LASTCALL.FD counts
  // them (no zone applied).
  std::int64_t time = 0;
  // The call fell in the hour that the clock showed twice when it was put
  // back (daylight saving ended), and in the second of those hours: its
  // time is on the offset in force after the change.
  bool after_clock_went_back = false;
};

// What a reading of logs found, and what it passed over.
struct CallLogCounts {
  std::uint64_t calls = 0;
  std::uint64_t stopped_runs = 0;
  std::uint64_t torn_blocks = 0;
  std::uint64_t foreign_lines = 0;
  std::uint64_t other_version_blocks = 0;
  std::uint64_t ctrl_z_bytes = 0;
};

// Receives the calls of a log in the order the log holds them.
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void add(const Call& call) = 0;
};

// Days since 1970-01-01 of a date of the Gregorian calendar from the year
// 1 to 9999; nullopt when there is no such date (February 30th).
std::optional<std::int64_t> day_number(std::int64_t year, unsigned month,
                                       unsigned day);

// All of `digits` as a decimal number; nullopt when it is empty, longer
// than 9 digits or holds anything but the digits 0 to 9.
std::optional<std::uint32_t> decimal_digits(std::string_view digits);

// True for a run's separator line: kSeparatorLength of kSeparatorChar
// (common/log_format.h).
bool is_separator_line(std::string_view line);

// True for a begin line of any version of the program: "HH:MM:SS * Begin "
// (a valid time of day) and the rest.
bool is_begin_line(std::string_view line);

// Parses a log's text fed in pieces of any size.
class CallLogParser {
 public:
  // A longer line is no line of the log: it counts as foreign and only its
  // first kMaxLineBytes bytes are held.
  static constexpr std::size_t kMaxLineBytes = 512;

  // `sink` must outlive the parser.
  explicit CallLogParser(CallSink& sink) : sink_(&sink) {}

  // Parses the next bytes of the text.
  void feed(std::string_view bytes);

  // Ends the text: a last line without a line break is still a line, and a
  // record still waiting for its lines is torn. Requires no feed() after.
  void finish();

  // What was found so far; complete after finish().
  const CallLogCounts& counts() const { return counts_; }

 private:
  enum class Block { kNone, kOwn, kOtherVersion };

  void append_to_line(std::string_view piece);
  void end_line();
  void take_line(std::string_view line);
  // A caller line or the end line that continues the record being read;
  // false when `line` is not the record's next line.
  bool take_record_line(std::string_view line);
  // The record's end line at `second` with `text` after the time: ends the
  // record as a call; false when it is no end line of this version.
  bool take_end_line(std::int32_t second, std::string_view text);
  void end_record_as_torn();

  CallSink* sink_;
  CallLogCounts counts_;
  std::string line_;
  bool line_too_long_ = false;
  bool line_had_ctrl_z_ = false;

  Block block_ = Block::kNone;
  // The second of the day of the latest begin line of this version, until
  // the next separator or begin line.
  std::optional<std::int32_t> begin_second_;
  std::uint64_t own_begins_ = 0;

  // The record being read: the number of its next line (1 to 6 a caller
  // line, 7 the end line; 0 when none is being read), the second of day of
  // its "+" line, whether it began in another version's block, and the call
  // so far.
  std::size_t record_lines_ = 0;
  std::int32_t record_second_ = 0;
  bool record_of_other_version_ = false;
  Call record_;
};

}  // namespace vornakel
