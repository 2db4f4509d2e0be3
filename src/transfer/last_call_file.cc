#include "transfer/last_call_file.h"

#include <string>

#include "common/text.h"

namespace vornakel {

std::string last_call_path(std::string_view fd_dir) {
  return to_upper_ascii_copy(std::string(fd_dir) + "LASTCALL.FD");
}

Result<platform::File> open_last_call(std::string_view fd_dir,
                                      platform::FileSystem& fs, LogSink& log,
                                      platform::Console& console) {
  Result<platform::File> file = fs.open_for_update(last_call_path(fd_dir));
  if (!file) {
    log.log_line("! Could not open LASTCALL.FD");
    console.write_out("Could not open LASTCALL.FD\n");
  }
  return file;
}

std::int32_t local_clock_seconds(std::int64_t utc_seconds) {
  const platform::LocalTime local = platform::to_local_time(utc_seconds);
  const std::int64_t stamp = utc_seconds + local.utc_offset_seconds;
  // The field is 32 bits wide; later times wrap as the record does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(stamp) & 0xFFFFFFFFu));
}

Status write_last_call(LastCallRecord& record, platform::File& file,
                       platform::Clock& clock, LogSink& log,
                       platform::Console& console) {
  record.call_time = local_clock_seconds(clock.now_utc());
  const LastCallBytes bytes = encode_last_call(record);
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
  Status written = file.write_all_at(data, 0);
  // The record is closed before its outcome is told: a file system that
  // writes back late (a network share, a quota) tells of a lost write only
  // when the file is closed.
  Status closed = file.close();
  if (written && !closed) written = closed;
  if (!written) {
    log.log_line("! Could not update LASTCALL.FD");
    console.write_out("Could not update LASTCALL.FD\n");
    return written;
  }
  log.log_line("+ LASTCALL.FD updated successfully");
  log.log_line(">      User Name: %s",
               escape_control_bytes(record.name).c_str());
  log.log_line(">           From: %s",
               escape_control_bytes(record.city).c_str());
  log.log_line(">         User #: %5u", unsigned{record.user_number});
  log.log_line(">          Level: %5u", unsigned{record.level});
  log.log_line(">          Speed: %5u", unsigned{record.speed});
  log.log_line(">           Node: %5u", unsigned{record.node});
  console.write_out("LASTCALL.FD updated successfully\n");
  return written;
}

void close_last_call(platform::File& file) { file.close(); }

}  // namespace vornakel
