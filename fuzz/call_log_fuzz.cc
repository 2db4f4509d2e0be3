// The call log reader on any text: fed whole, fed in pieces, and read from
// a file plainly and gzip-compressed, it must find the same calls and the
// same counts; read backwards from its end in chunks of any size, the same
// calls; a listing that reads the log (cut in two, as a log and its rotated
// copy) only as far as it needs lists what reading it whole lists, where
// the calls keep to the rule that lets it stop early (listed_logs.h), and
// the newest of a part at the log's end where they do not; every call fits
// a LASTCALL.FD record; and no format ever shows a control byte of a caller
// (only the bulletin's own sequences and the formats' line ends).
//
// Input: one byte that chooses how the text is cut into pieces, the chunk
// size of the backward reading, where the log is cut in two and the
// listing's limit; then the log's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

#include "callers/backward_log_reader.h"
#include "callers/call_log.h"
#include "callers/call_selection.h"
#include "callers/callers_report.h"
#include "callers/listed_logs.h"
#include "callers/log_reader.h"
#include "callers/report_sink.h"
#include "callers/rotated_copies.h"
#include "fuzz_support.h"
#include "platform/file_system.h"
#include "testing/kept_calls.h"
#include "testing/map_environment.h"

namespace vornakel {
namespace {

using testing::KeptCalls;
using testing::read_call_log_file;
using testing::StringReportSink;

bool same(const Call& a, const Call& b) {
  return a.name == b.name && a.city == b.city && a.node == b.node &&
         a.speed == b.speed && a.level == b.level &&
         a.user_number == b.user_number && a.time == b.time &&
         a.after_clock_went_back == b.after_clock_went_back;
}

bool same(const CallLogCounts& a, const CallLogCounts& b) {
  return a.calls == b.calls && a.stopped_runs == b.stopped_runs &&
         a.torn_blocks == b.torn_blocks && a.foreign_lines == b.foreign_lines &&
         a.other_version_blocks == b.other_version_blocks;
}

bool same(std::span<const Call> a, std::span<const Call> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

struct Parsed {
  std::vector<Call> calls;
  CallLogCounts counts;
};

Parsed parse_in_pieces(std::string_view text, std::uint8_t seed) {
  KeptCalls kept;
  CallLogParser parser(kept);
  // Piece lengths from 1 to 16 that follow the seed, so line breaks and
  // CR LF pairs land on piece boundaries.
  std::uint32_t state = seed | 1u;
  while (!text.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>(
        text.size(), static_cast<std::size_t>((state >> 16) % 16 + 1));
    parser.feed(text.substr(0, length));
    text.remove_prefix(length);
  }
  parser.finish();
  return {kept.calls, parser.counts()};
}

std::string gzip(std::string_view text) {
  // One compressor for the whole process, reset for each text: a reset one
  // gives the same bytes as a new one, without taking and clearing its
  // quarter megabyte of tables again for every input.
  static z_stream* const stream = [] {
    auto* made = new z_stream{};
    fuzzing::check(deflateInit2(made, 6, Z_DEFLATED, 15 + 16, 8,
                                Z_DEFAULT_STRATEGY) == Z_OK,
                   "deflateInit2");
    return made;
  }();
  fuzzing::check(deflateReset(stream) == Z_OK, "deflateReset");
  std::string out(deflateBound(stream, text.size()) + 64, '\0');
  stream->next_in = reinterpret_cast<const Bytef*>(text.data());
  stream->avail_in = static_cast<uInt>(text.size());
  stream->next_out = reinterpret_cast<Bytef*>(out.data());
  stream->avail_out = static_cast<uInt>(out.size());
  fuzzing::check(deflate(stream, Z_FINISH) == Z_STREAM_END, "deflate");
  out.resize(stream->total_out);
  return out;
}

Parsed read_file(platform::FileSystem& fs, const std::string& path) {
  KeptCalls kept;
  CallLogParser parser(kept);
  fuzzing::check(read_call_log_file(fs, path, parser).ok(),
                 "a log file is read");
  return {kept.calls, parser.counts()};
}

// The calls of the log at `host_path` read backwards in chunks of
// `chunk_bytes`, in the log's order.
std::vector<Call> read_backwards(const std::string& host_path,
                                 std::size_t chunk_bytes) {
  class Positioned final : public PositionedCallSink {
   public:
    void add(const Call& call, std::uint64_t position) override {
      calls.emplace_back(position, call);
    }
    std::vector<std::pair<std::uint64_t, Call>> calls;
  } positioned;
  Result<platform::File> file =
      platform::host_disk().open(host_path, platform::OpenMode::kRead);
  fuzzing::check(file.ok(), "the log opens");
  BackwardLogReader reader(*file, *file->size_at_open(), chunk_bytes);
  std::uint64_t before = *file->size_at_open();
  while (true) {
    const Result<bool> piece = reader.read_piece(positioned);
    fuzzing::check(piece.ok(), "the log is read backwards");
    if (!*piece) break;
    fuzzing::check(reader.parsed_from() < before,
                   "each piece lies before the one read before it");
    before = reader.parsed_from();
  }
  std::stable_sort(
      positioned.calls.begin(), positioned.calls.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Call> calls;
  for (auto& [position, call] : positioned.calls) calls.push_back(call);
  return calls;
}

// The listing of `logs`, newest first, or nullopt when a log could not be
// read; every log is read whole, or as far as the listing needs.
std::optional<std::vector<Call>> listing(platform::FileSystem& fs,
                                         const std::vector<std::string>& logs,
                                         LogReading reading, std::size_t limit,
                                         std::size_t chunk_bytes) {
  CallSelection selection(CallFilter{}, limit);
  if (read_listed_logs(fs, list_logs(fs, logs, false), reading, selection,
                       nullptr, chunk_bytes)) {
    return std::nullopt;
  }
  const std::span<const Call> calls = selection.newest_first();
  return std::vector<Call>(calls.begin(), calls.end());
}

// True when the calls, in their logs' order, never go back in time by more
// than kClockSlack.
bool keep_to_the_rule(const std::vector<Call>& calls) {
  std::int64_t latest = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i > 0 && latest - calls[i].time > kClockSlack) return false;
    latest = i == 0 ? calls[i].time : std::max(latest, calls[i].time);
  }
  return true;
}

// The newest `limit` of the calls from `first` on (in their logs' order,
// later is newer in one second), newest first.
std::vector<Call> newest_from(const std::vector<Call>& calls, std::size_t first,
                              std::size_t limit) {
  CallSelection selection(CallFilter{}, limit);
  selection.start_log(0, 0);
  for (std::size_t i = first; i < calls.size(); ++i) selection.add(calls[i]);
  const std::span<const Call> newest = selection.newest_first();
  return std::vector<Call>(newest.begin(), newest.end());
}

// True when `output` holds no control byte but those of `allowed`.
bool only_allowed_controls(std::string output, std::string_view allowed) {
  for (const std::string_view own :
       {"\x1b[1;37;44m", "\x1b[1;33;44m", "\x1b[0;37;40m", "\x1b[2J"}) {
    for (std::size_t at = output.find(own); at != std::string::npos;
         at = output.find(own, at)) {
      output.erase(at, own.size());
    }
  }
  for (const char c : output) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7F) &&
        allowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace vornakel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vornakel;
  fuzzing::FieldReader input(data, size);
  const std::uint8_t seed = input.take_byte();
  const std::string_view text = input.rest();
  const std::size_t chunk_bytes =
      BackwardLogReader::kMinChunkBytes + (seed & 0x0Fu) * 61u;
  const std::size_t cut = text.size() * ((seed >> 4) & 3u) / 4;
  const std::size_t limit = 1 + ((seed >> 6) & 3u) * 3;

  KeptCalls whole_calls;
  CallLogParser whole(whole_calls);
  whole.feed(text);
  whole.finish();
  fuzzing::check(whole.counts().calls == whole_calls.calls.size(),
                 "every call counted is given");
  const Parsed pieces = parse_in_pieces(text, seed);
  fuzzing::check(same(pieces.calls, whole_calls.calls) &&
                     same(pieces.counts, whole.counts()),
                 "fed in pieces, the parser finds the same");

  static const std::string root = fuzzing::scratch_dir() + "/c";
  static const bool made = [] {
    fuzzing::remove_tree(root);
    fuzzing::check(std::filesystem::create_directories(root + "/SF"),
                   "making the logs' folder");
    return true;
  }();
  (void)made;
  fuzzing::write_file(root + "/SF/VORNAKEL.LOG", text);
  fuzzing::write_file(root + "/SF/VORNAKEL.LOG.1.GZ", gzip(text));
  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", root}});
  platform::FileSystem fs(env, platform::host_disk());
  // A text that starts as gzip data does is read as such: only its
  // compressed form is compared then.
  const bool looks_compressed = begins_as_gzip(text);
  for (const char* path :
       {"C:\\SF\\VORNAKEL.LOG", "C:\\SF\\VORNAKEL.LOG.1.GZ"}) {
    if (looks_compressed && std::string_view(path).size() == 18) continue;
    const Parsed read = read_file(fs, path);
    fuzzing::check(same(read.calls, whole_calls.calls) &&
                       same(read.counts, whole.counts()),
                   "read from a file, plain or compressed, the same");
  }
  fuzzing::check(same(read_backwards(root + "/SF/VORNAKEL.LOG", chunk_bytes),
                      whole_calls.calls),
                 "read backwards, the calls of a reading from the start");

  // The text as a log and its rotated copy: a listing as far as it needs
  // against one of both logs whole.
  fuzzing::write_file(root + "/SF/SPLIT.LOG.1", text.substr(0, cut));
  fuzzing::write_file(root + "/SF/SPLIT.LOG", text.substr(cut));
  const std::vector<std::string> split = {root + "/SF/SPLIT.LOG",
                                          root + "/SF/SPLIT.LOG.1"};
  const std::optional<std::vector<Call>> whole_listing =
      listing(fs, split, LogReading::kWhole, limit, chunk_bytes);
  const std::optional<std::vector<Call>> needed_listing =
      listing(fs, split, LogReading::kAsNeeded, limit, chunk_bytes);
  if (whole_listing) {
    fuzzing::check(needed_listing.has_value(),
                   "a listing as far as it needs reads what it reads");
    // The calls of both logs in their order, older copy first.
    std::vector<Call> in_order;
    for (const std::string& log : {split[1], split[0]}) {
      const Parsed read = read_file(fs, log);
      in_order.insert(in_order.end(), read.calls.begin(), read.calls.end());
    }
    if (keep_to_the_rule(in_order)) {
      fuzzing::check(same(*needed_listing, *whole_listing),
                     "where the calls keep to the rule, a listing as far as "
                     "it needs lists what reading the logs whole lists");
    } else if (in_order.size() <= 200) {
      bool of_a_part_at_the_end = false;
      for (std::size_t first = 0;
           first <= in_order.size() && !of_a_part_at_the_end; ++first) {
        of_a_part_at_the_end =
            same(*needed_listing, newest_from(in_order, first, limit));
      }
      fuzzing::check(of_a_part_at_the_end,
                     "a listing as far as it needs lists the newest calls "
                     "of a part at the logs' end");
    }
  }

  CallSummary summary;
  for (const Call& call : whole_calls.calls) {
    fuzzing::check(call.name.size() <= 30 && call.city.size() <= 40,
                   "a call fits a LASTCALL.FD record");
    summary.add(call);
  }
  const auto offset = [](std::int64_t, bool) { return std::int64_t{-18000}; };
  const std::span<const Call> calls = whole_calls.calls;
  for (bool c1 : {false, true}) {
    StringReportSink table;
    write_callers_text(calls, &summary, {.c1_controls = c1}, table);
    fuzzing::check(only_allowed_controls(table.text, "\n"),
                   "the table carries no control byte of a caller");
    StringReportSink bulletin;
    write_callers_ansi(calls, &summary, {.c1_controls = c1}, bulletin);
    fuzzing::check(only_allowed_controls(bulletin.text, "\r\n"),
                   "the bulletin carries no control byte of a caller");
  }
  StringReportSink csv;
  write_callers_csv(calls, &summary, {}, csv);
  fuzzing::check(only_allowed_controls(csv.text, "\r\n"),
                 "CSV carries no control byte of a caller");
  StringReportSink json;
  write_callers_json(calls, &summary, {.offset_at = offset}, json);
  fuzzing::check(only_allowed_controls(json.text, "\n") &&
                     std::all_of(json.text.begin(), json.text.end(),
                                 [](char c) {
                                   return static_cast<unsigned char>(c) < 0x80;
                                 }),
                 "JSON is plain ASCII without a caller's control byte");
  return 0;
}
