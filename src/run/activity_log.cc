#include "run/activity_log.h"

#include "platform/dos_text.h"

namespace vornakel {

namespace {

std::string two_digits(int value) { return format_text("%02d", value); }

}  // namespace

std::string time_of_day_text(const platform::LocalTime& time) {
  return two_digits(time.hour) + ":" + two_digits(time.minute) + ":" +
         two_digits(time.second);
}

std::string date_text(const platform::LocalTime& time) {
  const int year = time.year < 2000 ? time.year - 1900 : time.year - 2000;
  return two_digits(time.month) + "/" + two_digits(time.day) + "/" +
         two_digits(year);
}

int ActivityLog::open_activity_log(std::string_view log_path,
                                   platform::FileSystem& fs) {
  file_ = fs.create_exclusive(log_path);
  if (file_.is_open()) {
    const platform::LocalTime now = platform::to_local_time(clock_.now_utc());
    write_line(format_text("VORNAKEL Log File Started on %s at %s",
                           date_text(now).c_str(),
                           time_of_day_text(now).c_str()));
  } else {
    file_ = fs.open_for_append(log_path);
    if (!file_.is_open()) return -1;
  }
  write_line(std::string(75, '-'));
  const platform::LocalTime now = platform::to_local_time(clock_.now_utc());
  log_line("* Begin VORNAKEL v1.00 on %s", date_text(now).c_str());
  return 0;
}

void ActivityLog::write_timed(std::string_view text) {
  const platform::LocalTime now = platform::to_local_time(clock_.now_utc());
  std::string whole = time_of_day_text(now);
  whole.push_back(' ');
  whole.append(text);
  write_line(whole);
}

void ActivityLog::log_end() {
  const platform::LocalTime now = platform::to_local_time(clock_.now_utc());
  log_line("* End VORNAKEL v1.00 on %s", date_text(now).c_str());
}

void ActivityLog::close_activity_log() { file_.close(); }

void ActivityLog::write_line(std::string_view text) {
  if (!file_.is_open()) return;
  std::string bytes;
  platform::append_dos_line(bytes, text);
  file_.write_all(bytes);
}

}  // namespace vornakel
