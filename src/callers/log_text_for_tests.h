// Log texts for the tests of the log's readers: blocks as a run of
// vornakel writes them, each timed at a chosen local clock second.
#pragma once

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "callers/call_log.h"
#include "common/log_format.h"
#include "transfer/last_call_view.h"

namespace vornakel::testing {

// `text` as one gzip member, as gzip writes it; empty when zlib fails.
inline std::string gzip(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::string();
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64,
                  '\0');
  stream.next_in = reinterpret_cast<const Bytef*>(text.data());
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool ended = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(ended ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

// "HH:MM:SS" and "MM/DD/YY" of local clock seconds since 1970.
inline std::string log_time(std::int64_t seconds) {
  return format_clock_seconds(seconds, ' ').substr(11);
}
inline std::string log_date(std::int64_t seconds) {
  const std::string iso = format_clock_seconds(seconds, ' ');
  return iso.substr(5, 2) + '/' + iso.substr(8, 2) + '/' + iso.substr(2, 2);
}

// The separator and begin line of a run at `seconds`, and the lines it
// writes before the record.
inline std::string run_start(std::int64_t seconds, int node = 1) {
  const std::string t = log_time(seconds) + ' ';
  std::string node_text = std::to_string(node);
  node_text.insert(0, 3 - std::min<std::size_t>(3, node_text.size()), ' ');
  return std::string(log_format::kSeparatorLength, '-') + "\r\n" + t +
         std::string(log_format::kBeginText) + log_date(seconds) + "\r\n" + t +
         "- Using VORNAKEL custom configuration\r\n" + t +
         ">      VORNAKEL INI File: C:\\SF\\SFBBS.INI\r\n" + t +
         ">            Node Number: " + node_text + "\r\n" + t +
         "- Loading Basic Configuration\r\n" + t +
         "- Loading VORNAKEL Configuration\r\n";
}

// The record of `name` at `seconds` and the end line after it, in one
// append as the run writes them.
inline std::string run_record(const std::string& name, std::int64_t seconds,
                              int node = 1) {
  const std::string t = log_time(seconds) + ' ';
  const auto number = [](int value) {
    std::string text = std::to_string(value);
    return std::string(5 - text.size(), ' ') + text;
  };
  return t + std::string(log_format::kRecordWritten) + "\r\n" + t +
         std::string(log_format::kCallerLabels[log_format::kUserName]) + name +
         "\r\n" + t +
         std::string(log_format::kCallerLabels[log_format::kFrom]) +
         "SPRINGFIELD\r\n" + t +
         std::string(log_format::kCallerLabels[log_format::kUserNumber]) +
         number(12) + "\r\n" + t +
         std::string(log_format::kCallerLabels[log_format::kLevel]) +
         number(10) + "\r\n" + t +
         std::string(log_format::kCallerLabels[log_format::kSpeed]) +
         number(28800) + "\r\n" + t +
         std::string(log_format::kCallerLabels[log_format::kNode]) +
         number(node) + "\r\n" + t + std::string(log_format::kEndText) +
         log_date(seconds) + "\r\n";
}

// A whole run that recorded the call of `name`.
inline std::string run_block(const std::string& name, std::int64_t seconds,
                             int node = 1) {
  return run_start(seconds, node) + run_record(name, seconds, node);
}

// A run that stopped before the record.
inline std::string stopped_run(std::int64_t seconds) {
  return run_start(seconds) + log_time(seconds) +
         " ! Could not open LASTCALL.FD\r\n";
}

// 2026-03-14 09:00:00 in local clock seconds.
inline constexpr std::int64_t kSomeMorning = 1773478800;

// `count` calls named PREFIX0, PREFIX1, ... from `first` on, `step`
// seconds apart, on nodes 1 to 4 in turn, with a stopped run after each
// seventh: the text a log holds.
inline std::string calls_from(const std::string& prefix, std::int64_t first,
                              int count, std::int64_t step = 37) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += run_block(prefix + std::to_string(i), first + i * step, 1 + i % 4);
    if (i % 7 == 6) text += stopped_run(first + i * step + 1);
  }
  return text;
}

// The calls of `text`, parsed whole.
inline std::vector<Call> parsed_calls(const std::string& text) {
  class Kept final : public CallSink {
   public:
    void add(const Call& call) override { calls.push_back(call); }
    std::vector<Call> calls;
  } kept;
  CallLogParser parser(kept);
  parser.feed(text);
  parser.finish();
  return kept.calls;
}

// A call as text, every field, for comparing lists of calls.
inline std::string call_text(const Call& call) {
  return call.name + '|' + call.city + '|' + std::to_string(call.user_number) +
         '|' + std::to_string(call.level) + '|' + std::to_string(call.speed) +
         '|' + std::to_string(call.node) + '|' + std::to_string(call.time) +
         (call.after_clock_went_back ? "|after" : "");
}

template <typename Calls>
std::string calls_text(const Calls& calls) {
  std::string out;
  for (const Call& call : calls) out += call_text(call) + '\n';
  return out;
}

}  // namespace vornakel::testing
