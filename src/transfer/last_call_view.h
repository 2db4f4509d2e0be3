// The record at the start of a LASTCALL.FD, read back and shown to a person
// (one field a line) or to a script (one JSON object).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_system.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// `seconds` since 1970-01-01 00:00:00 as "YYYY-MM-DD HH:MM:SS", with
// `separator` between date and time. The value is already local clock
// time (as a record's call time is), so it is shown as it is, with no zone
// applied. Every 32-bit value has a text (1901-12-13 20:45:52 to
// 2038-01-19 03:14:07), as has any time whose year has four digits (0000
// to 9999); times beyond that give more year digits.
std::string format_clock_seconds(std::int64_t seconds, char separator = ' ');

// The record one field a line, labels aligned, each line ending in "\n":
// user name, from, user number, security level, speed, node, call time.
// Text bytes stay as stored (code page 437, for the console to show);
// control bytes (below 0x20, and 0x7F) appear as \xHH so that a stored
// escape sequence never reaches the terminal; with `c1_controls` (for a
// terminal that takes the bytes untranslated) also 0x80 to 0x9F. A record
// of nothing but zero bytes, as a new LASTCALL.FD holds, is the one line
// "no caller recorded yet".
std::string last_call_text(const LastCallRecord& record,
                           bool c1_controls = false);

// True when the record is all zero bytes: no caller was ever written.
bool is_empty_record(const LastCallRecord& record);

// What a caller's JSON object holds, in this order: the keys name, city,
// user_number, security_level, speed, node, call_time (the local clock
// `call_time` as "YYYY-MM-DDTHH:MM:SS") and call_time_seconds, each with
// its value, as "\"name\":...,...", without the braces. Shared by every
// program that shows callers as JSON, so that all give the same keys.
struct CallerFields {
  std::string_view name;
  std::string_view city;
  unsigned user_number = 0;
  unsigned level = 0;
  unsigned speed = 0;
  unsigned node = 0;
  std::int64_t call_time = 0;
};
std::string caller_json_members(const CallerFields& caller);

// The record as one JSON object on one line, ending in "\n", with the keys
// name, city, user_number, security_level, speed, node, call_time (as
// "YYYY-MM-DDTHH:MM:SS") and call_time_seconds. Text bytes above 0x7F are
// read as code page 437. The output is plain ASCII: every character outside
// it is a \u escape, so it passes unchanged through any console. A record
// of nothing but zero bytes (no caller recorded yet) is "null\n".
std::string last_call_json(const LastCallRecord& record);

// Reads the record at the start of the file that `path` names: a DOS path
// (drive X: mapped through VORNAKEL_DRIVE_X) or a host path, found
// regardless of letter case. Bytes after the first 84 are ignored. An empty
// file, as FrontDoor creates it, gives the all-zero record (no caller
// recorded yet; see is_empty_record). Fails when the file is missing,
// unreachable or unreadable, and (kDescribed) when it holds 1 to 83 bytes or
// a length byte larger than its field; such a file that looks like another
// one (VORNAKEL.LOG, a profile, a door file, a gzip-compressed or another
// text file) is told as "is not a LASTCALL.FD record; it looks like ...".
Result<LastCallRecord> read_last_call_file(platform::FileSystem& fs,
                                           std::string_view path);

// read_last_call_file() for a file already open for reading at its start;
// a failure names no host path.
Result<LastCallRecord> read_last_call(platform::File& file);

// One line, without a line break, that says why reading the record at
// `path` (as the user gave it) failed: the path, then what is wrong, with
// the host path it led to where that helps, or for a relative name that is
// missing, where it was looked for.
std::string last_call_file_problem(std::string_view path,
                                   const Failure& failure);

}  // namespace vornakel
