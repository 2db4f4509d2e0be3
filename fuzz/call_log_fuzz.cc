// The call log reader on any text: fed whole, fed in pieces, and read from
// a file plainly and gzip-compressed, it must find the same calls and the
// same counts; every call fits a LASTCALL.FD record; and no format ever
// shows a control byte of a caller (only the bulletin's own sequences and
// the formats' line ends).
//
// Input: one byte that chooses how the text is cut into pieces, then the
// log's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

#include "callers/call_log.h"
#include "callers/call_selection.h"
#include "callers/callers_report.h"
#include "callers/log_reader.h"
#include "fuzz_support.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "testing/kept_calls.h"

namespace vornakel {
namespace {

using testing::KeptCalls;

bool same(const Call& a, const Call& b) {
  return a.name == b.name && a.city == b.city && a.node == b.node &&
         a.speed == b.speed && a.level == b.level &&
         a.user_number == b.user_number && a.time == b.time;
}

bool same(const CallLogCounts& a, const CallLogCounts& b) {
  return a.calls == b.calls && a.stopped_runs == b.stopped_runs &&
         a.torn_blocks == b.torn_blocks && a.foreign_lines == b.foreign_lines &&
         a.other_version_blocks == b.other_version_blocks;
}

bool same(const std::vector<Call>& a, const std::vector<Call>& b) {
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
  platform::MapEnvironment env({{"VORNAKEL_DRIVE_C", root}});
  platform::FileSystem fs(env);
  // A text that starts as gzip data does is read as such: only its
  // compressed form is compared then.
  const bool looks_compressed = text.substr(0, 2) == "\x1f\x8b";
  for (const char* path :
       {"C:\\SF\\VORNAKEL.LOG", "C:\\SF\\VORNAKEL.LOG.1.GZ"}) {
    if (looks_compressed && std::string_view(path).size() == 18) continue;
    const Parsed read = read_file(fs, path);
    fuzzing::check(same(read.calls, whole_calls.calls) &&
                       same(read.counts, whole.counts()),
                   "read from a file, plain or compressed, the same");
  }

  CallSummary summary;
  for (const Call& call : whole_calls.calls) {
    fuzzing::check(call.name.size() <= 30 && call.city.size() <= 40,
                   "a call fits a LASTCALL.FD record");
    summary.add(call);
  }
  const auto offset = [](std::int64_t, bool) { return std::int64_t{-18000}; };
  for (bool c1 : {false, true}) {
    fuzzing::check(only_allowed_controls(
                       callers_text(whole_calls.calls, &summary, c1), "\n"),
                   "the table carries no control byte of a caller");
    fuzzing::check(only_allowed_controls(
                       callers_ansi(whole_calls.calls, &summary, c1), "\r\n"),
                   "the bulletin carries no control byte of a caller");
  }
  fuzzing::check(
      only_allowed_controls(callers_csv(whole_calls.calls, &summary), "\r\n"),
      "CSV carries no control byte of a caller");
  const std::string json = callers_json(whole_calls.calls, &summary, offset);
  fuzzing::check(only_allowed_controls(json, "\n") &&
                     std::all_of(json.begin(), json.end(),
                                 [](char c) {
                                   return static_cast<unsigned char>(c) < 0x80;
                                 }),
                 "JSON is plain ASCII without a caller's control byte");
  return 0;
}
