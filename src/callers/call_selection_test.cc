#include "callers/call_selection.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace vornakel {
namespace {

Call call(const std::string& name, std::int64_t time, std::uint16_t node = 1) {
  Call c;
  c.name = name;
  c.time = time;
  c.node = node;
  return c;
}

std::string names(std::span<const Call> calls) {
  std::string out;
  for (const Call& c : calls) out += (out.empty() ? "" : " ") + c.name;
  return out;
}

constexpr std::int64_t kDay = 86400;

TEST(CallSelection, KeepsTheNewestCallsWhateverOrderTheyComeIn) {
  CallSelection selection(CallFilter{}, 3);
  selection.start_log(0, 0);
  for (const std::int64_t time : {50, 10, 90, 70, 30, 80, 20}) {
    selection.add(call("T" + std::to_string(time), time));
  }
  EXPECT_EQ(names(selection.newest_first()), "T90 T80 T70");
  EXPECT_EQ(selection.summary().calls, 7u);
}

TEST(CallSelection, CallsOfOneSecondAreOrderedByLogAndPlaceInIt) {
  // Every call in the same second: the log's own order (later is newer),
  // a rotated log older than the log, a larger rotation number older still,
  // of one number the log given later newer, whatever order the logs are
  // read in.
  CallSelection selection(CallFilter{}, 10);
  selection.start_log(0, 1);
  selection.add(call("LOG-A", 100));
  selection.add(call("LOG-B", 100));
  selection.start_log(2, 0);
  selection.add(call("TWO-A", 100));
  selection.add(call("TWO-B", 100));
  selection.start_log(0, 0);
  selection.add(call("FIRST", 100));
  selection.start_log(1, 2);
  selection.add(call("ONE-A", 100));
  selection.add(call("NEWER", 101));
  selection.add(call("OLDER", 99));
  EXPECT_EQ(names(selection.newest_first()),
            "NEWER LOG-B LOG-A FIRST ONE-A TWO-B TWO-A OLDER");
  // The heap of a smaller limit drops the oldest of the same second.
  CallSelection two(CallFilter{}, 2);
  two.start_log(1, 0);
  two.add(call("ONE", 100));
  two.start_log(0, 1);
  two.add(call("LOG", 100));
  two.start_log(2, 2);
  two.add(call("TWO", 100));
  EXPECT_EQ(names(two.newest_first()), "LOG ONE");
}

TEST(CallSelection, ALogReadInPiecesKeepsItsOrderByPosition) {
  // The pieces of a log come last first; their positions keep the log's
  // order, as the calls of a log read from its start would have it.
  CallSelection pieces(CallFilter{}, 3);
  pieces.start_log(0, 0);
  pieces.add_at(call("D", 100), 300);
  pieces.add_at(call("E", 100), 301);
  pieces.add_at(call("B", 100), 100);
  pieces.add_at(call("C", 100), 101);
  pieces.add_at(call("A", 100), 0);
  EXPECT_EQ(names(pieces.newest_first()), "E D C");
  // Ordered in place: asked again, the same.
  EXPECT_EQ(names(pieces.newest_first()), "E D C");
}

TEST(CallSelection, TellsWhenNoCallUpToATimeCanBeKept) {
  CallFilter since;
  since.first_day = 10;
  CallSelection selection(since, 2);
  selection.start_log(0, 0);
  // Not full: any time from the first day on can still be kept.
  EXPECT_TRUE(selection.can_keep_calls_up_to(10 * kDay));
  EXPECT_FALSE(selection.can_keep_calls_up_to(10 * kDay - 1));
  selection.add(call("A", 20 * kDay));
  EXPECT_TRUE(selection.can_keep_calls_up_to(10 * kDay));
  selection.add(call("B", 30 * kDay));
  // Full: a call of the oldest kept one's second may still be newer (from
  // a newer log), one before it never.
  EXPECT_TRUE(selection.can_keep_calls_up_to(20 * kDay));
  EXPECT_FALSE(selection.can_keep_calls_up_to(20 * kDay - 1));
  selection.add(call("C", 25 * kDay));
  EXPECT_FALSE(selection.can_keep_calls_up_to(25 * kDay - 1));
  // Calls that the filter passes over change nothing.
  selection.add(call("EARLY", 5 * kDay));
  EXPECT_EQ(names(selection.newest_first()), "B C");
}

TEST(CallSelection, FiltersByNodeAndDaysBeforeTheLimitAndSummary) {
  CallFilter filter;
  filter.node = 2;
  filter.first_day = 10;
  filter.last_day = 11;
  CallSelection selection(filter, 10);
  selection.start_log(0, 0);
  selection.add(call("DAY9", 9 * kDay + kDay - 1, 2));
  selection.add(call("DAY10", 10 * kDay, 2));
  selection.add(call("NODE1", 10 * kDay + 5, 1));
  selection.add(call("DAY11", 11 * kDay + kDay - 1, 2));
  selection.add(call("DAY12", 12 * kDay, 2));
  EXPECT_EQ(names(selection.newest_first()), "DAY11 DAY10");
  const CallSummary& summary = selection.summary();
  EXPECT_EQ(summary.calls, 2u);
  EXPECT_EQ(summary.first_time, 10 * kDay);
  EXPECT_EQ(summary.last_time, 11 * kDay + kDay - 1);
  EXPECT_EQ(summary.per_node, (std::map<std::uint16_t, std::uint64_t>{{2, 2}}));
  EXPECT_EQ(summary.per_day,
            (std::map<std::int64_t, std::uint64_t>{{10, 1}, {11, 1}}));
}

TEST(CallSummary, KeepsTheNewestDaysAndCountsTheRestAsEarlier) {
  CallSummary summary;
  const std::int64_t days = CallSummary::kMaxDays + 20;
  // Days offered newest and oldest in turn, twice each.
  for (std::int64_t i = 0; i < days; ++i) {
    const std::int64_t day = i % 2 == 0 ? days - 1 - i / 2 : i / 2;
    summary.add(call("A", day * kDay));
    summary.add(call("B", day * kDay + 1, 7));
  }
  EXPECT_EQ(summary.per_day.size(), CallSummary::kMaxDays);
  EXPECT_EQ(summary.per_day.begin()->first, 20);
  EXPECT_EQ(summary.per_day.rbegin()->first, days - 1);
  EXPECT_EQ(summary.calls_on_earlier_days, 40u);
  EXPECT_EQ(summary.calls, static_cast<std::uint64_t>(2 * days));
  EXPECT_EQ(summary.per_node.at(7), static_cast<std::uint64_t>(days));
  EXPECT_EQ(call_day(call("X", -1)), -1);
}

}  // namespace
}  // namespace vornakel
