#include "transfer/last_call_view.h"

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

#include "common/held_file.h"
#include "common/log_format.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vornakel {

namespace {

// `value` in decimal, with leading zeros up to `width` digits.
std::string padded(std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void append_u_escape(std::string& out, std::uint32_t code_point) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(hex_digit(static_cast<unsigned>(code_point >> shift)));
  }
}

// The code point of a code page 437 byte above 0x7F. Every one of them lies
// in the Basic Multilingual Plane, so its UTF-8 form has two or three bytes.
std::uint32_t cp437_code_point(unsigned char byte) {
  const std::string utf8 =
      platform::cp437_to_utf8(std::string(1, static_cast<char>(byte)));
  const auto unit = [&utf8](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i]));
  };
  if (utf8.size() == 2) return ((unit(0) & 0x1Fu) << 6) | (unit(1) & 0x3Fu);
  return ((unit(0) & 0x0Fu) << 12) | ((unit(1) & 0x3Fu) << 6) |
         (unit(2) & 0x3Fu);
}

}  // namespace

std::string json_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte >= 0x80) {
          append_u_escape(out, cp437_code_point(byte));
        } else if (is_control(byte)) {
          append_u_escape(out, byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {

void append_line(std::string& out, std::string_view label,
                 std::string_view value) {
  // The longest label, "Security level:", and one blank set the column.
  constexpr std::size_t kValueColumn = 16;
  out += label;
  out += ':';
  out.append(kValueColumn - label.size() - 1, ' ');
  out += value;
  out += '\n';
}

}  // namespace

std::string format_call_time(std::int32_t seconds, char separator) {
  return format_clock_seconds(seconds, separator);
}

std::string format_clock_seconds(std::int64_t seconds, char separator) {
  constexpr std::int64_t kSecondsPerDay = 86400;
  const std::int64_t total = seconds;
  std::int64_t days = total / kSecondsPerDay;
  std::int64_t second_of_day = total % kSecondsPerDay;
  if (second_of_day < 0) {  // times before 1970 count back from midnight
    second_of_day += kSecondsPerDay;
    --days;
  }
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{days}}};
  std::string out = padded(int{date.year()}, 4) + '-' +
                    padded(unsigned{date.month()}, 2) + '-' +
                    padded(unsigned{date.day()}, 2);
  out += separator;
  out += padded(second_of_day / 3600, 2) + ':' +
         padded(second_of_day / 60 % 60, 2) + ':' +
         padded(second_of_day % 60, 2);
  return out;
}

bool is_empty_record(const LastCallRecord& record) {
  const LastCallBytes bytes = encode_last_call(record);
  for (unsigned char byte : bytes) {
    if (byte != 0) return false;
  }
  return true;
}

std::string last_call_text(const LastCallRecord& record, bool c1_controls) {
  if (is_empty_record(record)) return "no caller recorded yet\n";
  std::string out;
  append_line(out, "User name", escape_control_bytes(record.name, c1_controls));
  append_line(out, "From", escape_control_bytes(record.city, c1_controls));
  append_line(out, "User number", std::to_string(record.user_number));
  append_line(out, "Security level", std::to_string(record.level));
  append_line(out, "Speed", std::to_string(record.speed));
  append_line(out, "Node", std::to_string(record.node));
  append_line(out, "Call time", format_call_time(record.call_time));
  return out;
}

std::string caller_json_members(const CallerFields& caller) {
  std::string out = "\"name\":" + json_string_literal(caller.name);
  out += ",\"city\":" + json_string_literal(caller.city);
  out += ",\"user_number\":" + std::to_string(caller.user_number);
  out += ",\"security_level\":" + std::to_string(caller.level);
  out += ",\"speed\":" + std::to_string(caller.speed);
  out += ",\"node\":" + std::to_string(caller.node);
  out +=
      ",\"call_time\":\"" + format_clock_seconds(caller.call_time, 'T') + '"';
  out += ",\"call_time_seconds\":" + std::to_string(caller.call_time);
  return out;
}

std::string last_call_json(const LastCallRecord& record) {
  std::string out = "{";
  out += caller_json_members({record.name, record.city, record.user_number,
                              record.level, record.speed, record.node,
                              record.call_time});
  out += "}\n";
  return out;
}

Result<LastCallRecord> read_last_call(platform::File& file) {
  LastCallBytes bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const Result<std::size_t> got =
        file.read(bytes.data() + filled, bytes.size() - filled);
    if (!got) return got.failure();
    if (*got == 0) break;
    filled += *got;
  }
  // FrontDoor creates LASTCALL.FD empty, so no byte at all is a file that
  // no caller was written to yet, read as the all-zero record.
  if (filled == 0) return LastCallRecord{};
  if (filled < bytes.size()) {
    return Failure::described(std::string(),
                              "holds only " + count_of(filled, "byte") +
                                  ", a last-call record needs 84 bytes");
  }
  return decode_last_call(bytes);
}

namespace {

// How many of a file's first bytes are looked at to tell what it is.
constexpr std::size_t kLookBytes = 512;

// True when `text` could be a text of a DOS or Unix program: printable
// ASCII, tabs, line breaks, a Ctrl-Z, and letters of a code page or UTF-8,
// but no other control byte.
bool looks_like_text(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n' && byte != 26) {
      return false;
    }
    if (byte == 0x7F) return false;
  }
  return !text.empty();
}

// The first line of `text`, without its line break.
std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// What a file that starts with `start` and holds no record looks like, in
// words after "it looks like"; nullopt when it is nothing recognisable
// (a record that is damaged, say).
std::optional<std::string> look_of(std::string_view start) {
  if (start.substr(0, 2) == "\x1F\x8B") {
    return std::string("a gzip-compressed file, such as a rotated log");
  }
  // A text of a few bytes without a line break could be anything.
  if (!looks_like_text(start) || (start.find('\n') == std::string_view::npos &&
                                  start.size() < LastCallRecord::kSize)) {
    return std::nullopt;
  }
  if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  const std::string_view line = first_line(start);
  const std::string_view separator(
      start.data(), std::min(start.size(), log_format::kSeparatorLength));
  if (line.starts_with(log_format::kHeaderStart) ||
      (separator.size() == log_format::kSeparatorLength &&
       separator.find_first_not_of(log_format::kSeparatorChar) ==
           std::string_view::npos)) {
    return std::string("VORNAKEL.LOG, vornakel's activity log");
  }
  if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
    return std::string("a profile such as SFBBS.INI");
  }
  if (!line.empty() &&
      line.find_first_not_of("0123456789") == std::string_view::npos &&
      start.size() > line.size() + 1) {
    return std::string(
        "a door file such as SFDOORS.DAT (a user number on "
        "line 1)");
  }
  return std::string("a text file");
}

// The failure for a file that holds no record, when what it holds looks
// like another file: what it looks like and what to name instead.
std::optional<Failure> other_file(platform::File& file,
                                  const std::string& host_path) {
  std::string start(kLookBytes, '\0');
  const Result<std::size_t> got = file.read_at(start.data(), start.size(), 0);
  if (!got) return std::nullopt;
  start.resize(*got);
  const std::optional<std::string> look = look_of(start);
  if (!look) return std::nullopt;
  return Failure::described(
      host_path, "is not a LASTCALL.FD record; it looks like " + *look +
                     ": name FrontDoor's LASTCALL.FD, in the folder that "
                     "FD_DIR gives in SFBBS.INI");
}

}  // namespace

Result<LastCallRecord> read_last_call_file(platform::FileSystem& fs,
                                           std::string_view path) {
  Result<platform::File> file = fs.open_for_reading(path);
  if (!file) return file.failure();
  Result<LastCallRecord> record = read_last_call(*file);
  if (record) return record;
  // The file as it is named on disk, looked up for the message only.
  Failure why = record.failure();
  why.host_path = fs.shown_path(path);
  if (why.kind == Failure::Kind::kHostError) {
    // It was opened: the system refused the read itself.
    return Failure::described(why.host_path,
                              "cannot be read: " + why.describe());
  }
  if (std::optional<Failure> other = other_file(*file, why.host_path)) {
    return *other;
  }
  return why;
}

std::string last_call_file_problem(std::string_view path,
                                   const Failure& failure) {
  std::string why = failure.reason();
  if (is_held_open(failure)) {
    why = "cannot be opened: " + failure.host_path + ": " +
          held_open(HeldFile::kLastCall);
  } else if (failure.kind == Failure::Kind::kHostError) {
    why = failure.error_number == ENOENT
              ? "no such file (" + failure.host_path + ")"
              : "cannot be opened: " + failure.describe();
  }
  return std::string(path) + ": " + why;
}

}  // namespace vornakel
