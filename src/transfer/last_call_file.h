// LASTCALL.FD in the FrontDoor directory: opened, stamped and written.
#pragma once

#include <cstdint>

#include "common/log_sink.h"
#include "config/program_config.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// Opens fd_dir + "LASTCALL.FD" for reading and writing; it is never created
// or truncated. On failure logs and shows "Could not open LASTCALL.FD" and
// returns a closed File.
platform::File open_last_call(const ProgramConfig& config,
                              platform::FileSystem& fs, LogSink& log,
                              platform::Console& console);

// The stamp for a call at `utc_seconds`: the local clock time then, as
// seconds since 1970-01-01 00:00:00, with daylight saving counted only
// while it is in force. Kept to the record's 32 bits.
std::int32_t local_clock_seconds(std::int64_t utc_seconds);

// Stamps `record` with the clock's time and writes its 84 bytes at offset 0
// of `file`, leaving every later byte as it was. Logs the outcome (with the
// caller details on success) and shows it on the console. Returns false when
// the write failed or could not be completed.
bool write_last_call(LastCallRecord& record, platform::File& file,
                     platform::Clock& clock, LogSink& log,
                     platform::Console& console);

// Closes LASTCALL.FD when `is_open` is set, and clears it.
void close_last_call(platform::File& file, bool& is_open);

}  // namespace vornakel
