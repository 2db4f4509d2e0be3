// Reading the logs of a listing into a CallSelection: every log whole, or
// newest first and only as far as the listing needs.
//
// A series is a log and its rotated copies: the files of one folder whose
// names are the same but for the rotation suffix (VORNAKEL.LOG,
// vornakel.log.1, VORNAKEL.LOG.2.gz). Logs of different series (the logs
// of two BBS trees) may hold calls of the same hours, so each series is
// read on its own, newest first: the log before its copies, a copy before
// the ones of larger numbers, a plain log from its end backwards (see
// backward_log_reader.h), a compressed one whole.
//
// The rule that lets a series stop early: its calls, taken in its order
// (older copies first, each from its start), never go back in time by more
// than kClockSlack. The clock is put back by an hour at the end of daylight
// saving, and a sysop may set it back by a few minutes; a larger step back
// is no part of the rule. While everything read of a series keeps to the
// rule, the part not read (the start of the log being read and the older
// copies) can hold no call later than kClockSlack after the oldest call
// read, and the series stops once the selection can keep no such call
// (CallSelection::can_keep_calls_up_to()). The listing is then exactly what
// reading every log whole gives, wherever the part not read keeps to the
// rule too. Once a part that was read breaks it (a clock set back by more
// than an hour, copies that were renamed out of order), the series is read
// on to the start of its oldest copy, and the listing is exactly that of
// the whole logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "callers/backward_log_reader.h"
#include "callers/call_log.h"
#include "callers/call_selection.h"
#include "common/result.h"
#include "platform/file_system.h"

namespace vornakel {

// How far back the clock may be put within a series whose reading stops
// early, in seconds.
inline constexpr std::int64_t kClockSlack = 3600;

// One log of a listing.
struct ListedLog {
  // How messages name the log: as given; for a copy found beside a log
  // given, that log's folder as given and the copy's name.
  std::string shown;
  // For a copy found beside a log given: its host paths, tried in turn
  // until one opens (VORNAKEL.LOG.2, then VORNAKEL.LOG.2.gz, which gzip
  // makes of it meanwhile); a copy none of whose names is there any more
  // is passed over. Empty for a log given, which must be there.
  std::vector<std::string> found_at;
  std::uint32_t rotation = 0;  // see log_rotation()
  std::uint32_t place = 0;     // of the log given (for a copy, its log's)
  std::string series;          // the same for the logs of one series
};

// Files told apart by identity (platform::FileIdentity), so that another
// spelling of a name, on a host that ignores letter case, or a link is the
// same file; by host path where the host does not tell the identity.
class FileSet {
 public:
  explicit FileSet(platform::Disk& disk) : disk_(disk) {}

  bool contains(const std::string& host_path) const;
  // Adds the file; false when it was in the set already.
  bool insert(const std::string& host_path);

 private:
  platform::Disk& disk_;
  std::vector<platform::FileIdentity> identities_;
  std::set<std::string> paths_;
};

// How the logs are read.
enum class LogReading {
  kAsNeeded,  // newest first, each series only as far as it can count
  kWhole,     // every log whole, in the order given (for counts per log
              // and a summary of every call)
};

// Told what became of a log: read whole, holding what `counts` says; or,
// with `counts` null, a found copy passed over: gone before it could be
// opened, or the file of a log read already (renamed to its name meanwhile).
using LogTold =
    std::function<void(const ListedLog& log, const CallLogCounts* counts)>;

// A log that could not be read.
struct LogReadFailure {
  std::string log;  // as ListedLog::shown
  Failure why;      // why, with the log's host path
};

// Reads `logs` into `selection` as `reading` says, starting each log in it
// with its rotation number and place, and tells `told` (when not empty)
// what became of each. A log that a listing does not need is not opened.
// Plain logs are read backwards in chunks of `chunk_bytes` (tests choose
// small ones). Gives the first log that could not be read, if one could
// not; the selection then holds part of the calls.
std::optional<LogReadFailure> read_listed_logs(
    platform::FileSystem& fs, const std::vector<ListedLog>& logs,
    LogReading reading, CallSelection& selection, const LogTold& told = nullptr,
    std::size_t chunk_bytes = BackwardLogReader::kChunkBytes);

}  // namespace vornakel
