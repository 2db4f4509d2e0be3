// The calls a listing shows: those that pass the filters, newest first, at
// most `limit` of them, and, for a summary, how many calls each node and
// each day had. Calls are offered one at a time, from any number of logs;
// memory holds the `limit` newest calls and the summary's counts only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "callers/call_log.h"

namespace vornakel {

struct CallFilter {
  std::optional<std::uint16_t> node;
  std::optional<std::int64_t> first_day;  // days since 1970, inclusive
  std::optional<std::int64_t> last_day;   // inclusive

  bool passes(const Call& call) const;
};

// The day of a call (days since 1970 of its local clock time).
std::int64_t call_day(const Call& call);

// Calls per node and per day of the calls that passed the filters.
struct CallSummary {
  // A summary keeps at most this many days, the newest; the calls of
  // older days are counted in `calls_on_earlier_days`.
  static constexpr std::size_t kMaxDays = 1000;

  std::uint64_t calls = 0;
  std::int64_t first_time = 0;  // the oldest call's time, when calls > 0
  std::int64_t last_time = 0;   // the newest call's time
  std::map<std::uint16_t, std::uint64_t> per_node;
  std::map<std::int64_t, std::uint64_t> per_day;  // days since 1970
  std::uint64_t calls_on_earlier_days = 0;

  void add(const Call& call);
};

class CallSelection final : public CallSink {
 public:
  // The most calls a selection keeps.
  static constexpr std::size_t kMaxLimit = 100000;

  // Requires 1 <= limit <= kMaxLimit.
  CallSelection(CallFilter filter, std::size_t limit);

  // Starts the calls of the next log, whose rotation number is `rotation`
  // (see log_rotation()). Of two calls in the same second the newer is the
  // one of the log with the lower rotation number, then the one of the log
  // started later, then the one offered later.
  void start_log(std::uint32_t rotation);

  void add(const Call& call) override;

  // The kept calls, newest first.
  std::vector<Call> newest_first() const;

  const CallSummary& summary() const { return summary_; }

 private:
  struct Kept {
    std::int64_t time;
    std::int64_t log_order;  // larger is newer
    std::uint64_t sequence;  // larger is newer
    Call call;
  };
  // Orders the heap so that its front is the oldest kept call.
  static bool newer(const Kept& a, const Kept& b);

  CallFilter filter_;
  std::size_t limit_;
  std::vector<Kept> heap_;
  CallSummary summary_;
  std::int64_t log_order_ = 0;
  std::uint32_t logs_started_ = 0;
  std::uint64_t sequence_ = 0;
};

}  // namespace vornakel
