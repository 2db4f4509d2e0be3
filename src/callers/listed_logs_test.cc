#include "callers/listed_logs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callers/log_reader.h"
#include "callers/log_text_for_tests.h"
#include "callers/rotated_copies.h"
#include "testing/faulty_disk.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using testing::calls_from;
using testing::calls_text;
using testing::DiskCall;
using testing::gzip;
using testing::kSomeMorning;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStep = 37;  // seconds between calls_from()'s calls

class ListedLogsTest : public ::testing::Test {
 protected:
  ListedLogsTest() : fs_(env_, disk_) {}

  // The listing of `given` (paths below the tree) as `reading` makes it:
  // the calls, or the failure's log and reason.
  std::string listing(const std::vector<std::string>& given, LogReading reading,
                      const CallFilter& filter, std::size_t limit,
                      std::size_t chunk = BackwardLogReader::kChunkBytes) {
    std::vector<std::string> paths;
    paths.reserve(given.size());
    for (const std::string& log : given) paths.push_back(tree_.path(log));
    CallSelection selection(filter, limit);
    if (const std::optional<LogReadFailure> failed =
            read_listed_logs(fs_, list_logs(fs_, paths, false), reading,
                             selection, nullptr, chunk)) {
      return "failed: " + failed->log + ": " + failed->why.describe();
    }
    return calls_text(selection.newest_first());
  }

  testing::TempTree tree_;
  testing::MapEnvironment env_;
  testing::FaultyDisk disk_;
  platform::FileSystem fs_;
};

TEST_F(ListedLogsTest, ReadingAsNeededListsWhatReadingEveryLogWholeLists) {
  const std::int64_t t = kSomeMorning;
  std::string dst = calls_from("EARLY", t, 30);
  // The clock put back by an hour at the end of daylight saving, with
  // calls in the hour it shows twice.
  dst += calls_from("REPEATED", t + 30 * kStep - kHour, 40);
  std::string set_back = calls_from("EARLY", t, 30);
  set_back += calls_from("SET-BACK", t + 30 * kStep - 3 * kHour, 20);
  // Set back twice: a part read later than the calls after it makes the
  // rest be read, which holds the newest calls.
  std::string set_back_twice = calls_from("AHEAD", t + 5 * kDay, 5);
  set_back_twice += calls_from("ON-TIME", t, 100);
  set_back_twice += calls_from("SET-BACK", t + 100 * kStep - 3 * kHour, 20);
  std::string foreign = calls_from("A", t + kDay, 5);
  foreign += "garbage\r\n" + std::string(900, 'x') + "\r\n\x1A";
  foreign += calls_from("B", t + kDay + 500, 5) + std::string(100000, 'y');
  CallFilter node3;
  node3.node = 3;
  CallFilter one_day;
  one_day.first_day = (t + kDay) / kDay;
  one_day.last_day = (t + kDay) / kDay;
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> given;
    CallFilter filter;
  } cases[] = {
      {"a log and its copies",
       {{"SF/VORNAKEL.LOG", calls_from("NEW", t + 2 * kDay, 40)},
        {"SF/VORNAKEL.LOG.1", calls_from("MID", t + kDay, 40)},
        {"SF/VORNAKEL.LOG.2.gz", gzip(calls_from("OLD", t, 40))}},
       {"SF/VORNAKEL.LOG", "SF/VORNAKEL.LOG.1", "SF/VORNAKEL.LOG.2.gz"},
       {}},
      {"the copies given out of order",
       {{"SF/VORNAKEL.LOG", calls_from("NEW", t + 2 * kDay, 40)},
        {"SF/vornakel.log.1", calls_from("MID", t + kDay, 40)},
        {"SF/VORNAKEL.LOG.2.gz", gzip(calls_from("OLD", t, 40))}},
       {"SF/VORNAKEL.LOG.2.gz", "SF/VORNAKEL.LOG", "SF/vornakel.log.1"},
       {}},
      {"a clock put back by an hour in the tail",
       {{"SF/VORNAKEL.LOG", dst}},
       {"SF/VORNAKEL.LOG"},
       {}},
      {"a clock set back by three hours in the tail",
       {{"SF/VORNAKEL.LOG", set_back}},
       {"SF/VORNAKEL.LOG"},
       {}},
      {"a clock set back twice",
       {{"SF/VORNAKEL.LOG", set_back_twice}},
       {"SF/VORNAKEL.LOG"},
       {}},
      {"a copy newer than the log",
       {{"SF/VORNAKEL.LOG", calls_from("NEW", t, 40)},
        {"SF/VORNAKEL.LOG.1", calls_from("RENAMED", t + kDay, 40)}},
       {"SF/VORNAKEL.LOG", "SF/VORNAKEL.LOG.1"},
       {}},
      {"calls of one second in a log and its copy",
       {{"SF/VORNAKEL.LOG", calls_from("NEW", t, 30, 0)},
        {"SF/VORNAKEL.LOG.1", calls_from("OLD", t, 30, 0)}},
       {"SF/VORNAKEL.LOG.1", "SF/VORNAKEL.LOG"},
       {}},
      {"a filter that passes few calls",
       {{"SF/VORNAKEL.LOG", calls_from("NEW", t + 2 * kDay, 40)},
        {"SF/VORNAKEL.LOG.1", calls_from("MID", t + kDay, 40)},
        {"SF/VORNAKEL.LOG.2.gz", gzip(calls_from("OLD", t, 40))}},
       {"SF/VORNAKEL.LOG", "SF/VORNAKEL.LOG.1", "SF/VORNAKEL.LOG.2.gz"},
       node3},
      {"the calls of one day",
       {{"SF/VORNAKEL.LOG", calls_from("NEW", t + 2 * kDay, 40)},
        {"SF/VORNAKEL.LOG.1", calls_from("MID", t + kDay, 40)},
        {"SF/VORNAKEL.LOG.2.gz", gzip(calls_from("OLD", t, 40))}},
       {"SF/VORNAKEL.LOG", "SF/VORNAKEL.LOG.1", "SF/VORNAKEL.LOG.2.gz"},
       one_day},
      {"the logs of two trees whose calls interleave",
       {{"A/VORNAKEL.LOG", calls_from("A", t, 40, 60)},
        {"B/VORNAKEL.LOG", calls_from("B", t + 30, 40, 60)},
        {"B/VORNAKEL.LOG.1", calls_from("B-OLD", t - kDay, 10, 60)}},
       {"A/VORNAKEL.LOG", "B/VORNAKEL.LOG", "B/VORNAKEL.LOG.1"},
       {}},
      {"torn and foreign lines, a log with no line break",
       {{"SF/VORNAKEL.LOG", foreign},
        {"SF/VORNAKEL.LOG.1", std::string(200000, 'z')},
        {"SF/VORNAKEL.LOG.2", calls_from("OLD", t, 20)}},
       {"SF/VORNAKEL.LOG", "SF/VORNAKEL.LOG.1", "SF/VORNAKEL.LOG.2"},
       {}},
  };
  for (const auto& c : cases) {
    for (const auto& [path, content] : c.files) tree_.write(path, content);
    for (const std::size_t limit : {1u, 10u, 45u, 1000u}) {
      const std::string whole =
          listing(c.given, LogReading::kWhole, c.filter, limit);
      ASSERT_EQ(whole.find("failed"), std::string::npos) << whole;
      for (const std::size_t chunk : {std::size_t{256}, std::size_t{4096}}) {
        SCOPED_TRACE(std::string(c.label) + ", limit " + std::to_string(limit) +
                     ", chunks of " + std::to_string(chunk));
        EXPECT_EQ(
            listing(c.given, LogReading::kAsNeeded, c.filter, limit, chunk),
            whole);
      }
    }
    for (const auto& [path, content] : c.files) {
      std::remove(tree_.path(path).c_str());
    }
  }
}

TEST_F(ListedLogsTest, AnOlderLogThatIsNotNeededIsNotOpened) {
  // Enough calls in the log for ten; its copy could not be read at all.
  tree_.write("SF/VORNAKEL.LOG", calls_from("NEW", kSomeMorning + kDay, 3000));
  tree_.write("SF/VORNAKEL.LOG.1.gz",
              std::string("\x1f\x8b", 2) + std::string(100, 'Z'));
  const std::vector<std::string> both = {"SF/VORNAKEL.LOG.1.gz",
                                         "SF/VORNAKEL.LOG"};
  const std::string newest = listing(both, LogReading::kAsNeeded, {}, 10);
  EXPECT_EQ(newest.substr(0, newest.find('|')), "NEW2999");
  EXPECT_EQ(std::count(newest.begin(), newest.end(), '\n'), 10);
  EXPECT_EQ(disk_.calls(DiskCall::kOpen, "VORNAKEL.LOG.1.gz"), 0);
  // Of a log of two megabytes, its start told gzip data apart and two
  // chunks at its end held the ten calls and the hour before them.
  EXPECT_LE(disk_.calls(DiskCall::kRead, "VORNAKEL.LOG"), 3);

  // A listing that needs it opens it, and fails there.
  const std::string failed = listing(both, LogReading::kAsNeeded, {}, 5000);
  EXPECT_EQ(failed.substr(0, 8), "failed: ") << failed;
  EXPECT_NE(failed.find("VORNAKEL.LOG.1.gz: holds damaged compressed data"),
            std::string::npos)
      << failed;
  EXPECT_NE(listing(both, LogReading::kWhole, {}, 10).find("failed: "),
            std::string::npos);
}

TEST_F(ListedLogsTest, TheRuleForStoppingEarlyAllowsTheClockAnHourBack) {
  // A log whose clock ran days ahead at first (a dead CMOS battery, then
  // set right) and was put back an hour later on (the end of daylight
  // saving). Read as far as ten calls need, the part not read is taken to
  // keep to the rule: no call in it is more than an hour later than the
  // oldest call read.
  const std::int64_t t = kSomeMorning;
  const std::string text = calls_from("AHEAD", t + 5 * kDay, 5) +
                           calls_from("ON-TIME", t, 300) +
                           calls_from("REPEATED", t + 300 * kStep - kHour, 100);
  tree_.write("SF/VORNAKEL.LOG", text);
  const std::vector<std::string> log = {"SF/VORNAKEL.LOG"};
  const std::string whole = listing(log, LogReading::kWhole, {}, 10);
  EXPECT_EQ(whole.substr(0, whole.find('|')), "AHEAD4");
  // The hour shown twice is within the rule: the ON-TIME calls of its
  // first round are listed among the REPEATED ones, as a whole reading
  // lists them; the calls of the days ahead are not.
  CallFilter until_today;
  until_today.last_day = t / kDay;
  const std::string needed = listing(log, LogReading::kAsNeeded, {}, 10, 512);
  EXPECT_EQ(needed.substr(0, needed.find('|')), "REPEATED99");
  EXPECT_NE(needed.find("ON-TIME299|"), std::string::npos);
  EXPECT_EQ(needed, listing(log, LogReading::kWhole, until_today, 10));
  // A listing that reads as far as the days ahead sees the clock go back
  // further, and reads everything.
  EXPECT_EQ(listing(log, LogReading::kAsNeeded, {}, 399, 512),
            listing(log, LogReading::kWhole, {}, 399));
}

}  // namespace
}  // namespace vornakel
