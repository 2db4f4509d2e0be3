// The record at the start of a LASTCALL.FD, read back and shown to a person
// (one field a line) or to a script (one JSON object).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// `seconds` since 1970-01-01 00:00:00 as "YYYY-MM-DD HH:MM:SS", with
// `separator` between date and time. The stored value is already local
// clock time, so it is shown as it is, with no zone applied. Every 32-bit
// value has a text (1901-12-13 20:45:52 to 2038-01-19 03:14:07).
std::string format_call_time(std::int32_t seconds, char separator = ' ');

// The record one field a line, labels aligned, each line ending in "\n":
// user name, from, user number, security level, speed, node, call time.
// Text bytes stay as stored (code page 437, for the console to show);
// control bytes (below 0x20, and 0x7F) appear as \xHH so that a stored
// escape sequence never reaches the terminal.
std::string last_call_text(const LastCallRecord& record);

// The record as one JSON object on one line, ending in "\n", with the keys
// name, city, user_number, security_level, speed, node, call_time (as
// "YYYY-MM-DDTHH:MM:SS") and call_time_seconds. Text bytes above 0x7F are
// read as code page 437. The output is plain ASCII: every character outside
// it is a \u escape, so it passes unchanged through any console.
std::string last_call_json(const LastCallRecord& record);

// Reads the record at the start of the file that `path` names: a DOS path
// (drive X: mapped through VORNAKEL_DRIVE_X in `env`) or a host path, found
// regardless of letter case. Bytes after the first 84 are ignored. Returns
// nullopt, with `error` set to one line without a line break, when the file
// is missing, unreachable, unreadable, shorter than 84 bytes, or holds a
// length byte larger than its field.
std::optional<LastCallRecord> read_last_call_file(
    const platform::Environment& env, std::string_view path,
    std::string& error);

}  // namespace vornakel
