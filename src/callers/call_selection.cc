#include "callers/call_selection.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

namespace vornakel {

std::int64_t call_day(const Call& call) {
  // Rounded down, so that a time before 1970 has the day it is on.
  return std::chrono::floor<std::chrono::days>(std::chrono::seconds(call.time))
      .count();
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
  calls_.reserve(std::min<std::size_t>(limit_, 1024));
}

void CallSelection::start_log(std::uint32_t rotation, std::uint32_t place) {
  // The rotation number weighs more than any place a log can have.
  log_order_ = -static_cast<std::int64_t>(rotation) * (std::int64_t{1} << 32) +
               static_cast<std::int64_t>(place);
}

bool CallSelection::newer(const Kept& a, const Kept& b) {
  return std::tie(a.time, a.log_order, a.position) >
         std::tie(b.time, b.log_order, b.position);
}

void CallSelection::add(const Call& call) { add_at(call, ++sequence_); }

void CallSelection::add_at(const Call& call, std::uint64_t position) {
  if (!filter_.passes(call)) return;
  summary_.add(call);
  Kept kept{call.time, log_order_, position, calls_.size()};
  if (heap_.size() == limit_) {
    // Full: a call older than the oldest kept one is never shown.
    if (!newer(kept, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), newer);
    kept.slot = heap_.back().slot;
    heap_.pop_back();
    // Assigned into the slot, so that its texts reuse the room they had.
    calls_[kept.slot] = call;
  } else {
    calls_.push_back(call);
  }
  heap_.push_back(kept);
  std::push_heap(heap_.begin(), heap_.end(), newer);
}

bool CallSelection::can_keep_calls_up_to(std::int64_t latest) const {
  if (filter_.first_day && latest < *filter_.first_day * kSecondsPerDay) {
    return false;
  }
  return heap_.size() < limit_ || latest >= heap_.front().time;
}

std::span<const Call> CallSelection::newest_first() {
  if (ordered_) return calls_;
  std::sort(heap_.begin(), heap_.end(), newer);
  // Each call moved along the cycles of the order into its place: calls_[i]
  // becomes the call that heap_[i] names. A slot put in place names itself.
  for (std::size_t i = 0; i < heap_.size(); ++i) {
    if (heap_[i].slot == i) continue;
    Call first = std::move(calls_[i]);
    std::size_t at = i;
    while (heap_[at].slot != i) {
      const std::size_t from = heap_[at].slot;
      calls_[at] = std::move(calls_[from]);
      heap_[at].slot = at;
      at = from;
    }
    calls_[at] = std::move(first);
    heap_[at].slot = at;
  }
  ordered_ = true;
  return calls_;
}

}  // namespace vornakel
