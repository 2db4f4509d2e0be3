#include "callers/call_log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "common/log_format.h"
#include "platform/dos_text.h"

namespace vornakel {

namespace {

using namespace log_format;

constexpr std::int32_t kHalfDay = 43200;
constexpr std::string_view kBegin = "* Begin ";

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

// "MM/DD/YY" as days since 1970, or nullopt. The log writes the year less
// 1900 before 2000 and less 2000 from then on, so two digits name a year
// from 1980, the first year DOS knows, to 2079.
std::optional<std::int64_t> log_date(std::string_view text) {
  const auto fields = three_numbers(text, '/');
  if (!fields) return std::nullopt;
  const unsigned year_digits = (*fields)[2];
  return day_number(year_digits >= 80 ? 1900 + year_digits : 2000 + year_digits,
                    (*fields)[0], (*fields)[1]);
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
  if (!line.starts_with(kHeaderStart)) return false;
  line.remove_prefix(kHeaderStart.size());
  return log_date(line.substr(0, 8)) &&
         line.substr(8, kHeaderAt.size()) == kHeaderAt &&
         time_of_day(line.substr(8 + kHeaderAt.size()));
}

// A "%5u" field of a 16-bit value, as the run writes it, or nullopt.
std::optional<std::uint16_t> five_wide_number(std::string_view text) {
  if (text.size() != 5) return std::nullopt;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(first);
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  const std::optional<std::uint32_t> value = decimal_digits(digits);
  if (!value || *value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// "* End VORNAKEL v1.00 on MM/DD/YY" after the time: the date in days, or
// nullopt for any other text.
std::optional<std::int64_t> end_date(std::string_view text) {
  if (!text.starts_with(kEndText)) return std::nullopt;
  return log_date(text.substr(kEndText.size()));
}

}  // namespace

bool is_separator_line(std::string_view line) {
  return line.size() == kSeparatorLength &&
         line.find_first_not_of(kSeparatorChar) == std::string_view::npos;
}

bool is_begin_line(std::string_view line) {
  return message_time(line) && line.substr(9).starts_with(kBegin);
}

std::optional<std::uint32_t> decimal_digits(std::string_view digits) {
  std::uint32_t value = 0;
  const char* const end = digits.data() + digits.size();
  if (digits.empty() || digits.size() > 9 ||
      std::from_chars(digits.data(), end, value).ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> day_number(std::int64_t year, unsigned month,
                                       unsigned day) {
  if (year < 1 || year > 9999) return std::nullopt;
  const std::chrono::year_month_day date{
      std::chrono::year{static_cast<int>(year)}, std::chrono::month{month},
      std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

void CallLogParser::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t stop = bytes.find('\n');
    append_to_line(bytes.substr(0, stop));
    if (stop == std::string_view::npos) return;
    end_line();
    bytes.remove_prefix(stop + 1);
  }
}

void CallLogParser::append_to_line(std::string_view piece) {
  // A Ctrl-Z that a DOS editor left in the log ends nothing: the run goes
  // on appending after it, so the reading goes on too, without the byte.
  while (!piece.empty()) {
    const std::size_t found = piece.find(platform::kEndOfText);
    const std::size_t stop = std::min(found, piece.size());
    // One byte more than a line may have, so that a CR after a line of the
    // longest length still fits.
    const std::size_t room = kMaxLineBytes + 1 - line_.size();
    if (stop > room) {
      line_.append(piece.data(), room);
      line_too_long_ = true;
    } else if (!line_too_long_) {
      line_.append(piece.data(), stop);
    }
    if (found == std::string_view::npos) return;
    ++counts_.ctrl_z_bytes;
    line_had_ctrl_z_ = true;
    piece.remove_prefix(stop + 1);
  }
}

void CallLogParser::finish() {
  if (!line_.empty() || line_too_long_ || line_had_ctrl_z_) end_line();
  if (record_lines_ > 0) end_record_as_torn();
  const std::uint64_t accounted = counts_.calls + counts_.torn_blocks;
  counts_.stopped_runs = own_begins_ > accounted ? own_begins_ - accounted : 0;
}

void CallLogParser::end_line() {
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_too_long_ || line_.size() > kMaxLineBytes) {
    if (record_lines_ > 0) end_record_as_torn();
    if (block_ != Block::kOtherVersion) ++counts_.foreign_lines;
  } else if (!line_.empty() || !line_had_ctrl_z_) {
    // A line that held nothing but Ctrl-Z is counted as those bytes only.
    take_line(line_);
  }
  line_.clear();
  line_too_long_ = false;
  line_had_ctrl_z_ = false;
}

void CallLogParser::end_record_as_torn() {
  // The lines of another version's record are that version's business.
  if (!record_of_other_version_) ++counts_.torn_blocks;
  record_lines_ = 0;
}

bool CallLogParser::take_record_line(std::string_view line) {
  const std::optional<std::int32_t> second = message_time(line);
  if (!second) return false;
  const std::string_view text = line.substr(9);
  if (record_lines_ > kCallerLineCount) return take_end_line(*second, text);
  const std::string_view label = kCallerLabels[record_lines_ - 1];
  if (!text.starts_with(label)) return false;
  const std::string_view value = text.substr(label.size());
  const std::size_t field = record_lines_ - 1;
  if (field == kUserName || field == kFrom) {
    std::optional<std::string> caller_text = unescape_caller_text(value);
    const bool is_name = field == kUserName;
    if (!caller_text || caller_text->size() > (is_name ? 30u : 40u)) {
      return false;
    }
    (is_name ? record_.name : record_.city) = std::move(*caller_text);
  } else {
    const std::optional<std::uint16_t> number = five_wide_number(value);
    if (!number) return false;
    std::uint16_t* const fields[] = {&record_.user_number, &record_.level,
                                     &record_.speed, &record_.node};
    *fields[field - kUserNumber] = *number;
  }
  ++record_lines_;
  return true;
}

bool CallLogParser::take_end_line(std::int32_t second, std::string_view text) {
  const std::optional<std::int64_t> day = end_date(text);
  if (!day) return false;
  record_lines_ = 0;
  // The end line is written with the record, in one append, so no other
  // run's line comes between them. The record's clock reading is earlier
  // than the end line's, unless midnight passed in between (the record's
  // day is then the one before) or the clock was put back by its change
  // from daylight saving (the same day, the record before the change).
  const std::int32_t record_second = record_second_;
  const bool past_midnight =
      record_second > second && record_second - second > kHalfDay;
  record_.time =
      (*day - (past_midnight ? 1 : 0)) * kSecondsPerDay + record_second;
  // A clock that read later at the run's begin line than at its record,
  // by less than half a day, was put back in between: the record is in the
  // repeated hour's second round.
  record_.after_clock_went_back = begin_second_ &&
                                  *begin_second_ > record_second &&
                                  *begin_second_ - record_second < kHalfDay;
  ++counts_.calls;
  sink_->add(record_);
  return true;
}

void CallLogParser::take_line(std::string_view line) {
  if (record_lines_ > 0) {
    if (take_record_line(line)) return;
    end_record_as_torn();
  }
  if (is_separator_line(line)) {
    // A run's block starts here: a begin line before it tells nothing of
    // the records after it.
    begin_second_.reset();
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
  if (text.starts_with(kBegin)) {
    begin_second_.reset();
    if (text.starts_with(kBeginText)) {
      if (log_date(text.substr(kBeginText.size()))) {
        block_ = Block::kOwn;
        begin_second_ = *second;
        ++own_begins_;
        return;
      }
    } else if (text.starts_with(kAnyVersionBeginText)) {
      block_ = Block::kOtherVersion;
      ++counts_.other_version_blocks;
      return;
    }
    // A begin line that cannot be read starts a block of nothing known.
    block_ = Block::kNone;
    ++counts_.foreign_lines;
    return;
  }
  if (text == kRecordWritten) {
    // The record is read whatever block it is in: with nodes that run at
    // once, another run's begin line may come between a run's own begin
    // line and its record, and the record's own end line dates it.
    record_lines_ = 1;
    record_ = Call();
    record_second_ = *second;
    record_of_other_version_ = block_ == Block::kOtherVersion;
  }
}

}  // namespace vornakel
