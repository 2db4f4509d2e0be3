#include "callers/call_log.h"

#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "common/text.h"
#include "platform/dos_text.h"

namespace vornakel {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::string_view kHeader = "VORNAKEL Log File Started on ";
constexpr std::string_view kBegin = "* Begin ";
constexpr std::string_view kOwnBegin = "* Begin VORNAKEL v1.00 on ";
constexpr std::string_view kAnyVersionBegin = "* Begin VORNAKEL v";
constexpr std::string_view kRecordWritten =
    "+ LASTCALL.FD updated successfully";
constexpr std::size_t kSeparatorLength = 75;

// The caller lines after kRecordWritten, in the order the run writes them,
// each up to its value.
constexpr std::string_view kRecordLabels[] = {
    ">      User Name: ", ">           From: ", ">         User #: ",
    ">          Level: ", ">          Speed: ", ">           Node: ",
};
constexpr std::size_t kRecordLineCount = std::size(kRecordLabels);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned two_digits(std::string_view text, std::size_t at) {
  return static_cast<unsigned>(text[at] - '0') * 10u +
         static_cast<unsigned>(text[at + 1] - '0');
}

// "NN?NN?NN" with `separator` for "?": the three numbers, or nullopt.
std::optional<std::array<unsigned, 3>> three_numbers(std::string_view text,
                                                     char separator) {
  if (text.size() != 8 || text[2] != separator || text[5] != separator) {
    return std::nullopt;
  }
  for (const std::size_t at : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (!is_digit(text[at])) return std::nullopt;
  }
  return std::array<unsigned, 3>{two_digits(text, 0), two_digits(text, 3),
                                 two_digits(text, 6)};
}

// "HH:MM:SS" as the second of the day, or nullopt.
std::optional<std::int32_t> time_of_day(std::string_view text) {
  const auto fields = three_numbers(text, ':');
  if (!fields || (*fields)[0] > 23 || (*fields)[1] > 59 || (*fields)[2] > 59) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>((*fields)[0] * 3600 + (*fields)[1] * 60 +
                                   (*fields)[2]);
}

bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "MM/DD/YY" as days since 1970, or nullopt. The log writes the year less
// 1900 before 2000 and less 2000 from then on, so two digits name a year
// from 1980, the first year DOS knows, to 2079.
std::optional<std::int64_t> log_date(std::string_view text) {
  const auto fields = three_numbers(text, '/');
  if (!fields) return std::nullopt;
  const unsigned month = (*fields)[0];
  const unsigned day = (*fields)[1];
  const std::int64_t year =
      (*fields)[2] >= 80 ? 1900 + (*fields)[2] : 2000 + (*fields)[2];
  constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30,
                                     31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const unsigned last =
      kMonthDays[month - 1] + (month == 2 && is_leap(year) ? 1u : 0u);
  if (day > last) return std::nullopt;
  return days_from_civil(year, month, day);
}

// A message line: "HH:MM:SS", a blank, one of the run's markers, a blank.
// Gives the second of the day, or nullopt for any other line.
std::optional<std::int32_t> message_time(std::string_view line) {
  if (line.size() < 11 || line[8] != ' ' || line[10] != ' ' ||
      std::string_view("*-+>!").find(line[9]) == std::string_view::npos) {
    return std::nullopt;
  }
  return time_of_day(line.substr(0, 8));
}

bool is_header(std::string_view line) {
  // "VORNAKEL Log File Started on MM/DD/YY at HH:MM:SS"
  if (line.substr(0, kHeader.size()) != kHeader) return false;
  line.remove_prefix(kHeader.size());
  return line.size() == 20 && log_date(line.substr(0, 8)) &&
         line.substr(8, 4) == " at " && time_of_day(line.substr(12));
}

// A "%5u" field of a 16-bit value, as the run writes it, or nullopt.
std::optional<std::uint16_t> five_wide_number(std::string_view text) {
  if (text.size() != 5) return std::nullopt;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(first);
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

CallLogCounts& CallLogCounts::operator+=(const CallLogCounts& other) {
  calls += other.calls;
  stopped_runs += other.stopped_runs;
  torn_blocks += other.torn_blocks;
  foreign_lines += other.foreign_lines;
  other_version_blocks += other.other_version_blocks;
  return *this;
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Counted in 400-year eras from 0000-03-01, so that the leap day ends
  // each year and no table is needed.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::optional<std::string> decode_caller_text(std::string_view logged) {
  std::string text;
  text.reserve(logged.size());
  for (std::size_t i = 0; i < logged.size(); ++i) {
    const auto byte = static_cast<unsigned char>(logged[i]);
    if (is_control(byte)) return std::nullopt;
    if (byte == '\\' && i + 3 < logged.size() && logged[i + 1] == 'x') {
      const int high = hex_value(logged[i + 2]);
      const int low = hex_value(logged[i + 3]);
      if (high >= 0 && low >= 0) {
        const auto value = static_cast<unsigned char>(high * 16 + low);
        if (is_control(value)) {
          text.push_back(static_cast<char>(value));
          i += 3;
          continue;
        }
      }
    }
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

void CallLogParser::feed(std::string_view bytes) {
  while (!ended_ && !bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    std::size_t stop =
        found == nullptr ? bytes.size()
                         : static_cast<std::size_t>(
                               static_cast<const char*>(found) - bytes.data());
    // A Ctrl-Z before the line break ends the text there.
    if (const void* end_of_text =
            std::memchr(bytes.data(), platform::kEndOfText, stop)) {
      stop = static_cast<std::size_t>(static_cast<const char*>(end_of_text) -
                                      bytes.data());
      ended_ = true;
    }
    // One byte more than a line may have, so that a CR after a line of the
    // longest length still fits.
    const std::size_t room = kMaxLineBytes + 1 - line_.size();
    if (stop > room) {
      line_.append(bytes.data(), room);
      line_too_long_ = true;
    } else if (!line_too_long_) {
      line_.append(bytes.data(), stop);
    }
    if (ended_ || stop == bytes.size()) return;
    end_line();
    bytes.remove_prefix(stop + 1);
  }
}

void CallLogParser::finish() {
  if (!line_.empty() || line_too_long_) end_line();
  if (record_lines_ > 0) end_record_as_torn();
  const std::uint64_t accounted = counts_.calls + dated_torn_;
  counts_.stopped_runs =
      dated_begins_ > accounted ? dated_begins_ - accounted : 0;
}

void CallLogParser::end_line() {
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_too_long_ || line_.size() > kMaxLineBytes) {
    if (record_lines_ > 0) end_record_as_torn();
    if (block_ != Block::kOtherVersion) ++counts_.foreign_lines;
  } else {
    take_line(line_);
  }
  line_.clear();
  line_too_long_ = false;
}

void CallLogParser::end_record_as_torn() {
  ++counts_.torn_blocks;
  if (block_ == Block::kDated) ++dated_torn_;
  record_lines_ = 0;
}

bool CallLogParser::take_record_line(std::string_view line) {
  const std::string_view label = kRecordLabels[record_lines_ - 1];
  if (!message_time(line) || line.substr(9, label.size()) != label) {
    return false;
  }
  const std::string_view value = line.substr(9 + label.size());
  switch (record_lines_) {
    case 1:
    case 2: {
      std::optional<std::string> text = decode_caller_text(value);
      const std::size_t capacity = record_lines_ == 1 ? 30 : 40;
      if (!text || text->size() > capacity) return false;
      (record_lines_ == 1 ? record_.name : record_.city) = std::move(*text);
      break;
    }
    default: {
      const std::optional<std::uint16_t> number = five_wide_number(value);
      if (!number) return false;
      std::uint16_t* const fields[] = {&record_.user_number, &record_.level,
                                       &record_.speed, &record_.node};
      *fields[record_lines_ - 3] = *number;
    }
  }
  if (++record_lines_ <= kRecordLineCount) return true;
  record_lines_ = 0;
  if (block_ != Block::kDated) {
    // A record with no begin line before it has no date.
    ++counts_.torn_blocks;
    return true;
  }
  ++counts_.calls;
  sink_->add(record_);
  return true;
}

void CallLogParser::take_line(std::string_view line) {
  if (record_lines_ > 0) {
    if (take_record_line(line)) return;
    end_record_as_torn();
  }
  if (line.size() == kSeparatorLength &&
      line.find_first_not_of('-') == std::string_view::npos) {
    return;
  }
  const std::optional<std::int32_t> second = message_time(line);
  if (!second) {
    if (block_ != Block::kOtherVersion && !is_header(line)) {
      ++counts_.foreign_lines;
    }
    return;
  }
  const std::string_view text = line.substr(9);
  if (text.substr(0, kBegin.size()) == kBegin) {
    if (text.substr(0, kOwnBegin.size()) == kOwnBegin) {
      if (const std::optional<std::int64_t> day =
              log_date(text.substr(kOwnBegin.size()));
          day && text.size() == kOwnBegin.size() + 8) {
        block_ = Block::kDated;
        block_day_ = *day;
        block_second_ = *second;
        ++dated_begins_;
        return;
      }
    } else if (text.substr(0, kAnyVersionBegin.size()) == kAnyVersionBegin) {
      block_ = Block::kOtherVersion;
      ++counts_.other_version_blocks;
      return;
    }
    // A begin line that cannot be read dates nothing after it.
    block_ = Block::kNone;
    ++counts_.foreign_lines;
    return;
  }
  if (block_ == Block::kOtherVersion) return;
  if (text == kRecordWritten) {
    record_lines_ = 1;
    record_ = Call();
    // The run takes well under a day, so a clock that reads earlier than
    // at the begin line has passed midnight since.
    const std::int64_t day =
        block_day_ + (*second < block_second_ ? std::int64_t{1} : 0);
    record_.time = day * kSecondsPerDay + *second;
  }
}

}  // namespace vornakel
