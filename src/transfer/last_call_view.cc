#include "transfer/last_call_view.h"

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "common/held_file.h"
#include "common/log_format.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace vornakel {

namespace {

// `text` as a JSON string literal, quotes included, in plain ASCII: bytes
// above 0x7F are read as code page 437 and, like control bytes, written as
// \u escapes.
std::string json_string_literal(std::string_view text) {
  // The characters that JSON escapes by a letter, and those letters.
  constexpr std::u32string_view kNamed = U"\"\\\n\r\t";
  constexpr std::string_view kLetters = "\"\\nrt";
  const std::string characters = platform::cp437_to_utf8(text);
  std::string out = "\"";
  for (std::size_t at = 0; at < characters.size();) {
    const char32_t code = *next_utf8_character(characters, at);
    if (const std::size_t named = kNamed.find(code);
        named != std::u32string_view::npos) {
      out.append({'\\', kLetters[named]});
    } else if (code < 0x20 || code >= 0x7F) {
      out += format_text("\\u%04X", static_cast<unsigned>(code));
    } else {
      out.push_back(static_cast<char>(code));
    }
  }
  out += '"';
  return out;
}

// How many of a file's first bytes are looked at to tell what it is.
constexpr std::size_t kLookBytes = 512;

// True when `text` could be a text of a DOS or Unix program: printable
// ASCII, tabs, line breaks, a Ctrl-Z, and letters of a code page or UTF-8,
// but no other control byte.
bool looks_like_text(std::string_view text) {
  return !text.empty() && std::ranges::none_of(text, [](char c) {
    return is_control_byte(static_cast<unsigned char>(c)) &&
           std::string_view("\t\r\n\x1A").find(c) == std::string_view::npos;
  });
}

// What a file that starts with `start` and holds no record looks like, in
// words after "it looks like"; nullopt when it is nothing recognisable
// (a record that is damaged, say).
std::optional<std::string_view> look_of(std::string_view start) {
  if (start.starts_with("\x1F\x8B")) {
    return "a gzip-compressed file, such as a rotated log";
  }
  // A text of a few bytes without a line break could be anything.
  if (!looks_like_text(start) || (start.find('\n') == std::string_view::npos &&
                                  start.size() < LastCallRecord::kSize)) {
    return std::nullopt;
  }
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  // The first line, without its line break.
  std::string_view line = start.substr(0, start.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.starts_with(log_format::kHeaderStart) ||
      start.starts_with(std::string(log_format::kSeparatorLength,
                                    log_format::kSeparatorChar))) {
    return "VORNAKEL.LOG, vornakel's activity log";
  }
  if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
    return "a profile such as SFBBS.INI";
  }
  if (!line.empty() &&
      line.find_first_not_of("0123456789") == std::string_view::npos &&
      start.size() > line.size() + 1) {
    return "a door file such as SFDOORS.DAT (a user number on line 1)";
  }
  return "a text file";
}

}  // namespace

std::string format_clock_seconds(std::int64_t seconds, char separator) {
  using namespace std::chrono;
  // Times before 1970 count back from midnight of their day.
  const sys_seconds time{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const auto second_of_day = static_cast<int>((time - day).count());
  return format_text("%04d-%02u-%02u%c%02d:%02d:%02d", int{date.year()},
                     unsigned{date.month()}, unsigned{date.day()}, separator,
                     second_of_day / 3600, second_of_day / 60 % 60,
                     second_of_day % 60);
}

bool is_empty_record(const LastCallRecord& record) {
  return encode_last_call(record) == LastCallBytes{};
}

std::string last_call_text(const LastCallRecord& record, bool c1_controls) {
  if (is_empty_record(record)) return "no caller recorded yet\n";
  // The longest label, "Security level:", and one blank set the column.
  return format_text(
      "User name:      %s\n"
      "From:           %s\n"
      "User number:    %u\n"
      "Security level: %u\n"
      "Speed:          %u\n"
      "Node:           %u\n"
      "Call time:      %s\n",
      escape_control_bytes(record.name, c1_controls).c_str(),
      escape_control_bytes(record.city, c1_controls).c_str(),
      unsigned{record.user_number}, unsigned{record.level},
      unsigned{record.speed}, unsigned{record.node},
      format_clock_seconds(record.call_time).c_str());
}

std::string caller_json_members(const CallerFields& caller) {
  return format_text(
      "\"name\":%s,\"city\":%s,\"user_number\":%u,\"security_level\":%u,"
      "\"speed\":%u,\"node\":%u,\"call_time\":\"%s\",\"call_time_seconds\":%s",
      json_string_literal(caller.name).c_str(),
      json_string_literal(caller.city).c_str(), caller.user_number,
      caller.level, caller.speed, caller.node,
      format_clock_seconds(caller.call_time, 'T').c_str(),
      std::to_string(caller.call_time).c_str());
}

std::string last_call_json(const LastCallRecord& record) {
  if (is_empty_record(record)) return "null\n";
  return "{" +
         caller_json_members({record.name, record.city, record.user_number,
                              record.level, record.speed, record.node,
                              record.call_time}) +
         "}\n";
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
    return Failure::described({}, "holds only " + count_of(filled, "byte") +
                                      ", a last-call record needs 84 bytes");
  }
  return decode_last_call(bytes);
}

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
  // A file that holds no record but looks like another one is told as that,
  // with what to name instead.
  std::string start(kLookBytes, '\0');
  const Result<std::size_t> got = file->read_at(start.data(), start.size(), 0);
  if (!got) return why;
  start.resize(*got);
  if (const std::optional<std::string_view> look = look_of(start)) {
    return Failure::described(
        why.host_path, "is not a LASTCALL.FD record; it looks like " +
                           std::string(*look) +
                           ": name FrontDoor's LASTCALL.FD, in the folder "
                           "that FD_DIR gives in SFBBS.INI");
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
    // A relative name that is missing says where it was looked for.
    const std::string place = platform::missing_file_place(failure, path);
    why = failure.error_number != ENOENT
              ? "cannot be opened: " + failure.describe()
          : place.empty() ? "no such file (" + failure.host_path + ")"
                          : "no such file" + place;
  }
  return std::string(path) + ": " + why;
}

}  // namespace vornakel
