#include "callers/listed_logs.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "callers/log_reader.h"

namespace vornakel {

namespace {

// Passes the calls of a series on to the selection, watching whether those
// read so far keep to the rule that lets it stop early (see
// listed_logs.h), and the oldest of them. The series is read a piece at a
// time, the last piece first; the calls of a piece come in the log's order.
class ClockWatch final : public CallSink, public PositionedCallSink {
 public:
  explicit ClockWatch(CallSelection& selection) : selection_(selection) {}

  void add(const Call& call) override {
    take(call.time);
    selection_.add(call);
  }
  void add(const Call& call, std::uint64_t position) override {
    take(call.time);
    selection_.add_at(call, position);
  }

  // Ends a piece; the calls after it start the next one.
  void end_piece() {
    if (!piece_latest_) return;
    // The piece comes before every call read until now.
    if (earliest_ && *piece_latest_ - *earliest_ > kClockSlack) {
      keeps_rule_ = false;
    }
    earliest_ = std::min(earliest_.value_or(piece_earliest_), piece_earliest_);
    piece_latest_.reset();
  }

  // False when the part of the series not read cannot hold a call that
  // the selection would keep.
  bool more_may_count() const {
    return !keeps_rule_ || !earliest_ ||
           selection_.can_keep_calls_up_to(*earliest_ + kClockSlack);
  }

 private:
  void take(std::int64_t time) {
    // Each call is to be at most kClockSlack older than every call before
    // it in the piece.
    if (piece_latest_ && *piece_latest_ - time > kClockSlack) {
      keeps_rule_ = false;
    }
    piece_earliest_ = piece_latest_ ? std::min(piece_earliest_, time) : time;
    piece_latest_ = std::max(piece_latest_.value_or(time), time);
  }

  CallSelection& selection_;
  bool keeps_rule_ = true;
  std::optional<std::int64_t> earliest_;
  // The latest and the earliest call of the piece; none before its first.
  std::optional<std::int64_t> piece_latest_;
  std::int64_t piece_earliest_ = 0;
};

// A log opened for reading, and the host path it was opened under.
struct OpenLog {
  platform::File file;
  std::string host_path;
};

// The open log; nullopt for a found copy that is to be passed over, which
// `told` (when not empty) is told of.
Result<std::optional<OpenLog>> open_log(platform::FileSystem& fs,
                                        const ListedLog& log,
                                        FileSet& files_read,
                                        const LogTold& told) {
  if (log.found_at.empty()) {
    Result<platform::File> file = fs.open_for_reading(log.shown);
    if (!file) return file.failure();
    OpenLog opened{std::move(*file), fs.shown_path(log.shown)};
    files_read.insert(opened.host_path);
    return std::optional<OpenLog>(std::move(opened));
  }
  for (const std::string& host_path : log.found_at) {
    Result<platform::File> file =
        fs.disk().open(host_path, platform::OpenMode::kRead);
    if (!file) {
      if (file.failure().error_number == ENOENT) continue;
      return file.failure();
    }
    if (!files_read.insert(host_path)) break;
    return std::optional<OpenLog>(OpenLog{std::move(*file), host_path});
  }
  if (told) told(log, nullptr);
  return std::optional<OpenLog>();
}

LogReadFailure failure_of(const OpenLog& opened, const ListedLog& log,
                          Failure why) {
  if (why.host_path.empty()) why.host_path = opened.host_path;
  return {log.shown, std::move(why)};
}

LogReadFailure failure_of(platform::FileSystem& fs, const ListedLog& log,
                          Failure why) {
  if (why.host_path.empty()) {
    why.host_path =
        log.found_at.empty() ? fs.shown_path(log.shown) : log.found_at.front();
  }
  return {log.shown, std::move(why)};
}

// True when the file starts as gzip data does.
Result<bool> starts_as_gzip(platform::File& file) {
  char head[2] = {};
  std::size_t filled = 0;
  while (filled < sizeof head) {
    const Result<std::size_t> got =
        file.read_at(head + filled, sizeof head - filled, filled);
    if (!got) return got.failure();
    if (*got == 0) return false;
    filled += *got;
  }
  return begins_as_gzip(std::string_view(head, sizeof head));
}

// Reads `file` newest first until the watch tells that nothing older can
// count: a plain log from its end, a compressed one whole.
Status read_newest_first(platform::File& file, ClockWatch& watch,
                         std::size_t chunk_bytes) {
  const Result<bool> compressed = starts_as_gzip(file);
  if (!compressed) return compressed.failure();
  const std::optional<std::uint64_t> size = file.size_at_open();
  if (*compressed || !size) {
    CallLogParser parser(watch);
    Status read = read_call_log(file, parser);
    watch.end_piece();
    return read;
  }
  BackwardLogReader reader(file, *size, chunk_bytes);
  while (true) {
    const Result<bool> piece = reader.read_piece(watch);
    if (!piece) return piece.failure();
    watch.end_piece();
    if (!*piece || !watch.more_may_count()) return Done{};
  }
}

// Reads `log`, open as `file`, whole into `selection`, and tells
// `told` (when not empty) what it held.
Status read_whole(platform::File& file, const ListedLog& log,
                  CallSelection& selection, const LogTold& told) {
  CallLogParser parser(selection);
  Status read = read_call_log(file, parser);
  if (read && told) told(log, &parser.counts());
  return read;
}

}  // namespace

bool FileSet::contains(const std::string& host_path) const {
  const Result<platform::FileIdentity> identity = disk_.identify(host_path);
  if (!identity) return paths_.contains(host_path);
  return std::ranges::find(identities_, *identity) != identities_.end();
}

bool FileSet::insert(const std::string& host_path) {
  const Result<platform::FileIdentity> identity = disk_.identify(host_path);
  if (!identity) return paths_.insert(host_path).second;
  if (std::ranges::find(identities_, *identity) != identities_.end()) {
    return false;
  }
  identities_.push_back(*identity);
  return true;
}

std::optional<LogReadFailure> read_listed_logs(
    platform::FileSystem& fs, const std::vector<ListedLog>& logs,
    LogReading reading, CallSelection& selection, const LogTold& told,
    std::size_t chunk_bytes) {
  const bool whole = reading == LogReading::kWhole;
  // The logs in the order they are read: read whole, all of them as
  // given; otherwise by series, in the order their first logs were given.
  std::vector<std::vector<std::size_t>> series;
  std::map<std::string, std::size_t> series_of_key;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const auto [entry, added] = series_of_key.try_emplace(
        whole ? std::string() : logs[i].series, series.size());
    if (added) series.emplace_back();
    series[entry->second].push_back(i);
  }
  // The files read so far, so that a copy found beside a log is not read a
  // second time under another name: a rotation between the listing of the
  // folder and the opening renames VORNAKEL.LOG to VORNAKEL.LOG.1.
  FileSet files_read(fs.disk());
  for (std::vector<std::size_t>& members : series) {
    // Newest first, as CallSelection orders calls of one second.
    if (!whole) {
      // The lower rotation number first, then the later place.
      std::stable_sort(members.begin(), members.end(),
                       [&](std::size_t a, std::size_t b) {
                         return std::pair(logs[a].rotation, logs[b].place) <
                                std::pair(logs[b].rotation, logs[a].place);
                       });
    }
    // Logs read whole take no calls past the watch, which lets them all be
    // read.
    ClockWatch watch(selection);
    for (const std::size_t index : members) {
      if (!watch.more_may_count()) break;
      const ListedLog& log = logs[index];
      Result<std::optional<OpenLog>> opened =
          open_log(fs, log, files_read, told);
      if (!opened) return failure_of(fs, log, opened.failure());
      if (!*opened) continue;
      selection.start_log(log.rotation, log.place);
      platform::File& file = (*opened)->file;
      if (Status read = whole ? read_whole(file, log, selection, told)
                              : read_newest_first(file, watch, chunk_bytes);
          !read) {
        return failure_of(**opened, log, read.failure());
      }
    }
  }
  return std::nullopt;
}

}  // namespace vornakel
