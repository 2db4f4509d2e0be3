// The calls a listing shows: those that pass the filters, newest first, at
// most `limit` of them, and, for a summary, how many calls each node and
// each day had. Calls are offered one at a time, from any number of logs
// read in any order; memory holds the `limit` newest calls and the
// summary's counts only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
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

  // Starts the calls of a log, whose rotation number is `rotation` (see
  // log_rotation()) and whose place among the logs given is `place` (from
  // 0). Of two calls in the same second the newer is the one of the log
  // with the lower rotation number, then the one of the log with the later
  // place, then the one later in the log. The logs may be started in any
  // order.
  void start_log(std::uint32_t rotation, std::uint32_t place);

  // Offers a call of the log started last, later in it than every call
  // offered of it before (a log read from its start).
  void add(const Call& call) override;

  // Offers a call of the log started last at `position` in it: a larger
  // position is later in the log (a log read in pieces, in any order).
  // Requires that each call of a log has a position of its own.
  void add_at(const Call& call, std::uint64_t position);

  // False when no call at or before `latest` (local clock seconds) can be
  // kept any more, whatever log it comes from: the selection is full and
  // its oldest call is later, or `latest` is before the filter's first
  // day. Once false, it stays so for that time.
  bool can_keep_calls_up_to(std::int64_t latest) const;

  // The kept calls, newest first, ordered in place (nothing is copied).
  // Requires no add() or add_at() after it.
  std::span<const Call> newest_first();

  const CallSummary& summary() const { return summary_; }

 private:
  // Where a kept call stands among the others, and its slot in calls_.
  struct Kept {
    std::int64_t time;
    std::int64_t log_order;  // larger is newer
    std::uint64_t position;  // larger is newer
    std::size_t slot;
  };
  // Orders the heap so that its front is the oldest kept call.
  static bool newer(const Kept& a, const Kept& b);

  CallFilter filter_;
  std::size_t limit_;
  std::vector<Kept> heap_;
  std::vector<Call> calls_;  // the kept calls, in slots the heap names
  bool ordered_ = false;     // calls_ is newest first, as heap_ is
  CallSummary summary_;
  std::int64_t log_order_ = 0;
  std::uint64_t sequence_ = 0;
};

}  // namespace vornakel
