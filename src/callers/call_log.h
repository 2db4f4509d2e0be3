// The calls that VORNAKEL.LOG recorded, read back from the log's text.
//
// A call is a run block whose record was written: the line
// "HH:MM:SS + LASTCALL.FD updated successfully" and right after it the six
// caller lines (User Name, From, User #, Level, Speed, Node), each in the
// exact form the run writes. Its time is the local clock time of the "+"
// line on the date of the block's begin line, a day later when the clock
// passed midnight in between. Everything else is passed over and counted:
// runs that stopped before the record, records whose six lines are not all
// there (torn), lines of no form the log has (foreign, garbled, cut short
// or longer than any line of the log), and blocks of other versions.
//
// The log is read as DOS text (a line ends at LF, a CR before it is
// dropped, a Ctrl-Z ends the text), in chunks, keeping at most one line of
// kMaxLineBytes: memory does not grow with the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vornakel {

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

  CallLogCounts& operator+=(const CallLogCounts& other);
};

// Receives the calls of a log in the order the log holds them.
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void add(const Call& call) = 0;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
// Requires a valid date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// The log's name for a caller text: "\xHH" (upper-case hex digits) of a
// control byte (0x00 to 0x1F, 0x7F) stands for that byte, as the run
// writes it; every other byte is itself. Fails (nullopt) on a raw control
// byte, which the run never writes.
std::optional<std::string> decode_caller_text(std::string_view logged);

// Parses a log's text fed in pieces of any size.
class CallLogParser {
 public:
  // A longer line is no line of the log: it counts as foreign and only its
  // first kMaxLineBytes bytes are held.
  static constexpr std::size_t kMaxLineBytes = 512;

  // `sink` must outlive the parser.
  explicit CallLogParser(CallSink& sink) : sink_(&sink) {}

  // Parses the next bytes of the text. Does nothing once a Ctrl-Z ended
  // the text.
  void feed(std::string_view bytes);

  // Ends the text: a last line without a line break is still a line, and a
  // record still waiting for its lines is torn. Requires no feed() after.
  void finish();

  // What was found so far; complete after finish().
  const CallLogCounts& counts() const { return counts_; }

 private:
  enum class Block { kNone, kDated, kOtherVersion };

  void end_line();
  void take_line(std::string_view line);
  // A caller line that completes or tears the record being read; false
  // when `line` is not the next caller line.
  bool take_record_line(std::string_view line);
  void end_record_as_torn();

  CallSink* sink_;
  CallLogCounts counts_;
  std::string line_;
  bool line_too_long_ = false;
  bool ended_ = false;

  Block block_ = Block::kNone;
  std::int64_t block_day_ = 0;     // the begin line's date, in days
  std::int32_t block_second_ = 0;  // the begin line's second of the day
  std::uint64_t dated_begins_ = 0;
  std::uint64_t dated_torn_ = 0;

  // The record being read: how many caller lines it has so far (0 when
  // none is being read), and the call they describe.
  std::size_t record_lines_ = 0;
  Call record_;
};

}  // namespace vornakel
