#include "run/activity_log.h"

#include <errno.h>

#include <array>
#include <utility>

#include "common/log_format.h"
#include "platform/dos_text.h"
#include "platform/new_file.h"

namespace vornakel {

namespace {

// How long one run waits in all for the log's lock, in nanoseconds: half a
// second. Other runs hold it for a single write; anyone who can read the
// log can hold it for ever, and then the run writes without it.
constexpr std::int64_t kLockWaitPerRun = std::int64_t{500} * 1000 * 1000;

// The time of day, a blank and `text` as one DOS line.
std::string timed_line(const platform::LocalTime& now, std::string_view text) {
  std::string line = time_of_day_text(now);
  line.push_back(' ');
  platform::append_dos_line(line, text);
  return line;
}

// How many bytes a read at `offset` gave; 0 when it failed.
std::size_t read_count(platform::File& file, char* buffer, std::size_t size,
                       std::uint64_t offset) {
  const Result<std::size_t> got = file.read_at(buffer, size, offset);
  return got ? *got : 0;
}

// True when `file` holds bytes and its last one is not a line feed. A file
// that cannot be read back (a device, a FIFO) needs nothing.
bool ends_inside_a_line(platform::File& file) {
  // The log is most often as long as the open found it. The byte before
  // that size and the next are asked for: one byte back is the last one.
  // Otherwise the log has grown or shrunk since, and its size is asked.
  std::array<char, 2> tail{};
  if (const std::optional<std::uint64_t> opened = file.size_at_open();
      opened && *opened > 0 &&
      read_count(file, tail.data(), tail.size(), *opened - 1) == 1) {
    return tail[0] != '\n';
  }
  const std::optional<std::uint64_t> size = file.size();
  if (!size || *size == 0) return false;
  return read_count(file, tail.data(), 1, *size - 1) == 1 && tail[0] != '\n';
}

// Creates the log with its header. Another run may create it at the same
// moment: whoever links first wins and the other appends.
Result<platform::File> create_log(std::string_view log_path,
                                  platform::FileSystem& fs,
                                  const platform::LocalTime& now) {
  Result<std::string> target = fs.name_for_create(log_path);
  if (!target) return target.failure();
  Result<std::string> folder = fs.parent_of(log_path);
  if (!folder) return folder.failure();
  std::string header;
  platform::append_dos_line(
      header, std::string(log_format::kHeaderStart) + date_text(now) +
                  std::string(log_format::kHeaderAt) + time_of_day_text(now));

  platform::Disk& disk = fs.disk();
  platform::NewFile made =
      platform::create_whole(disk, *folder, *target, header, {.linked = true});
  if (!made.file && made.failed_at != platform::NewFileStep::kWrite &&
      made.file.failure().error_number != EEXIST) {
    // No temporary file could be made, or the folder's file system cannot
    // give a file a second name: the log is created in place, as
    // exclusively as the host allows.
    made = platform::create_whole(disk, *folder, *target, header,
                                  {.linked = false});
  }
  if (made.file) {
    fs.note_created(log_path, *target);
  } else if (made.file.failure().error_number == EEXIST) {
    return disk.open(*target, platform::OpenMode::kAppend);
  }
  return std::move(made.file);
}

}  // namespace

std::string time_of_day_text(const platform::LocalTime& time) {
  return format_text("%02d:%02d:%02d", time.hour, time.minute, time.second);
}

std::string date_text(const platform::LocalTime& time) {
  // Two digits in every century: 2100 is "00", not "100".
  const int year = ((time.year % 100) + 100) % 100;
  return format_text("%02d/%02d/%02d", time.month, time.day, year);
}

Result<ActivityLog> ActivityLog::open(std::string_view log_path,
                                      platform::FileSystem& fs,
                                      platform::Clock& clock) {
  const platform::LocalTime now = platform::to_local_time(clock.now_utc());
  Result<platform::File> file = fs.open_for_append(log_path);
  if (!file && file.failure().kind == Failure::Kind::kHostError &&
      file.failure().error_number == ENOENT) {
    // Missing a moment ago: another run may have made it since, and then
    // its log is opened; otherwise it is made here. An entry that is there
    // and cannot be opened (a dangling link) is not made anew.
    Result<std::string> now_there = fs.find(log_path);
    file = now_there ? fs.disk().open(*now_there, platform::OpenMode::kAppend)
                     : create_log(log_path, fs, now);
  }
  if (!file) return file.failure();

  ActivityLog log(clock, std::move(*file));
  log.regular_ = log.file_.is_regular();
  log.lock_deadline_ = platform::monotonic_nanoseconds() + kLockWaitPerRun;
  // The separator and the begin line open a batch that the first lines of
  // the run join.
  log.begin_batch();
  std::string start;
  platform::append_dos_line(start, std::string(log_format::kSeparatorLength,
                                               log_format::kSeparatorChar));
  start +=
      timed_line(now, std::string(log_format::kBeginText) + date_text(now));
  log.write_lines(start);
  return log;
}

void ActivityLog::write_timed(std::string_view text) {
  // The clock is read afresh for every line.
  write_lines(timed_line(platform::to_local_time(clock_->now_utc()), text));
}

void ActivityLog::log_end() {
  const platform::LocalTime now = platform::to_local_time(clock_->now_utc());
  write_lines(
      timed_line(now, std::string(log_format::kEndText) + date_text(now)));
}

void ActivityLog::end_batch() {
  in_batch_ = false;
  // Out of a batch, lines go out at once; the memory stays for the next
  // batch.
  if (!batch_.empty()) {
    write_lines(batch_);
    batch_.clear();
  }
}

void ActivityLog::close() {
  end_batch();
  if (file_.is_open()) note(file_.close());
}

void ActivityLog::write_lines(std::string_view bytes) {
  if (!file_.is_open()) return;
  if (in_batch_) {
    batch_.append(bytes);
    return;
  }
  // Runs of other nodes append at the same time, and a write in progress
  // may show only in part: every write takes its turn, and before the
  // run's first one the log's last byte is looked at while the others
  // wait. Each stage's lines go out in one write on the appending handle,
  // which keeps them whole on a local file even without the lock. The turn
  // is waited for only while the run's time for it lasts; the null device
  // needs none. Write errors do not stop the run: the first one is kept to
  // be told.
  const bool locked = regular_ && file_.try_lock_until(lock_deadline_);
  if (!written_ && regular_ && ends_inside_a_line(file_)) {
    note(file_.write_all("\r\n"));
  }
  written_ = true;
  note(file_.write_all(bytes));
  if (locked) file_.unlock();
}

void ActivityLog::note(const Status& written) {
  if (!written && !write_failure_) write_failure_ = written.failure();
}

}  // namespace vornakel
