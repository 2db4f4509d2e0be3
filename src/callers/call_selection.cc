#include "callers/call_selection.h"

#include <algorithm>
#include <utility>

namespace vornakel {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

std::int64_t call_day(const Call& call) {
  // Floor division, so that a time before 1970 has the day it is on.
  const std::int64_t day = call.time / kSecondsPerDay;
  return call.time % kSecondsPerDay < 0 ? day - 1 : day;
}

bool CallFilter::passes(const Call& call) const {
  if (node && call.node != *node) return false;
  if (!first_day && !last_day) return true;
  const std::int64_t day = call_day(call);
  return (!first_day || day >= *first_day) && (!last_day || day <= *last_day);
}

void CallSummary::add(const Call& call) {
  if (calls == 0 || call.time < first_time) first_time = call.time;
  if (calls == 0 || call.time > last_time) last_time = call.time;
  ++calls;
  ++per_node[call.node];
  const std::int64_t day = call_day(call);
  if (per_day.size() >= kMaxDays && day < per_day.begin()->first) {
    ++calls_on_earlier_days;
    return;
  }
  ++per_day[day];
  if (per_day.size() > kMaxDays) {
    calls_on_earlier_days += per_day.begin()->second;
    per_day.erase(per_day.begin());
  }
}

CallSelection::CallSelection(CallFilter filter, std::size_t limit)
    : filter_(filter), limit_(limit) {
  heap_.reserve(std::min<std::size_t>(limit_, 1024));
}

void CallSelection::start_log(std::uint32_t rotation) {
  // Lower rotation numbers first, then the order the logs come in: the
  // rotation number weighs more than any count of logs given.
  ++logs_started_;
  log_order_ = -static_cast<std::int64_t>(rotation) * (std::int64_t{1} << 32) +
               logs_started_;
}

bool CallSelection::newer(const Kept& a, const Kept& b) {
  if (a.time != b.time) return a.time > b.time;
  if (a.log_order != b.log_order) return a.log_order > b.log_order;
  return a.sequence > b.sequence;
}

void CallSelection::add(const Call& call) {
  if (!filter_.passes(call)) return;
  summary_.add(call);
  Kept kept{call.time, log_order_, ++sequence_, Call()};
  if (heap_.size() == limit_) {
    // Full: a call older than the oldest kept one is never shown.
    if (!newer(kept, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), newer);
    heap_.pop_back();
  }
  kept.call = call;
  heap_.push_back(std::move(kept));
  std::push_heap(heap_.begin(), heap_.end(), newer);
}

std::vector<Call> CallSelection::newest_first() const {
  std::vector<Kept> sorted = heap_;
  std::sort(sorted.begin(), sorted.end(), newer);
  std::vector<Call> calls;
  calls.reserve(sorted.size());
  for (Kept& kept : sorted) calls.push_back(std::move(kept.call));
  return calls;
}

}  // namespace vornakel
