#include "transfer/last_call_file.h"

#include <string>

#include "common/text.h"

namespace vornakel {

platform::File open_last_call(const ProgramConfig& config,
                              platform::FileSystem& fs, LogSink& log,
                              platform::Console& console) {
  const std::string path = to_upper_ascii_copy(config.fd_dir + "LASTCALL.FD");
  platform::File file = fs.open_for_update(path);
  if (!file.is_open()) {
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

bool write_last_call(LastCallRecord& record, platform::File& file,
                     platform::Clock& clock, LogSink& log,
                     platform::Console& console) {
  record.call_time = local_clock_seconds(clock.now_utc());
  const LastCallBytes bytes = encode_last_call(record);
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
  if (!file.write_all_at(data, 0)) {
    log.log_line("! Could not update LASTCALL.FD");
    console.write_out("Could not update LASTCALL.FD\n");
    return false;
  }
  log.log_line("+ LASTCALL.FD updated successfully");
  log.log_line(">      User Name: %s", record.name.c_str());
  log.log_line(">           From: %s", record.city.c_str());
  log.log_line(">         User #: %5u", unsigned{record.user_number});
  log.log_line(">          Level: %5u", unsigned{record.level});
  log.log_line(">          Speed: %5u", unsigned{record.speed});
  log.log_line(">           Node: %5u", unsigned{record.node});
  console.write_out("LASTCALL.FD updated successfully\n");
  return true;
}

void close_last_call(platform::File& file, bool& is_open) {
  if (is_open) file.close();
  is_open = false;
}

}  // namespace vornakel
