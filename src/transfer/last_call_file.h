// LASTCALL.FD in the FrontDoor directory: opened, stamped and written.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/log_sink.h"
#include "common/result.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// The DOS path of LASTCALL.FD in the FrontDoor directory `fd_dir` (which
// ends in a backslash), upper-cased.
std::string last_call_path(std::string_view fd_dir);

// Opens LASTCALL.FD in `fd_dir` for reading and writing; it is never
// created or truncated, and nothing but a regular file is opened. On
// failure logs and shows "Could not open LASTCALL.FD" and returns why.
Result<platform::File> open_last_call(std::string_view fd_dir,
                                      platform::FileSystem& fs, LogSink& log,
                                      platform::Console& console);

// The stamp for a call at `utc_seconds`: the local clock time then, as
// seconds since 1970-01-01 00:00:00, with daylight saving counted only
// while it is in force. Kept to the record's 32 bits.
std::int32_t local_clock_seconds(std::int64_t utc_seconds);

// Stamps `record` with the clock's time, writes its 84 bytes at offset 0
// of `file`, leaving every later byte as it was, and closes `file`. Logs
// the outcome (with the caller details on success; control bytes of the
// caller's texts appear as \xHH there, the record keeps them) and shows it
// on the console. Fails when the write failed or could not be completed,
// or the close reported an error.
Status write_last_call(LastCallRecord& record, platform::File& file,
                       platform::Clock& clock, LogSink& log,
                       platform::Console& console);

// Closes LASTCALL.FD if it is still open: write_last_call closes it itself
// to hear of a lost write, so a close here has nothing left to tell.
void close_last_call(platform::File& file);

}  // namespace vornakel
