#include "run/activity_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/disk.h"
#include "testing/faulty_disk.h"
#include "testing/map_environment.h"
#include "testing/recording_log.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

// A clock that moves on by a second each time it is read, so that two
// readings for one line would show.
class TickingClock final : public platform::Clock {
 public:
  explicit TickingClock(std::int64_t start) : next_(start) {}
  std::int64_t now_utc() override { return next_++; }

 private:
  std::int64_t next_;
};

constexpr std::int64_t kBeforeMidnight = 1781740799;  // 2026-06-17 23:59:59

class ActivityLogTest : public ::testing::Test {
 protected:
  ActivityLogTest() : fs_(env_, platform::host_disk()) {}

  vornakel::testing::ZoneGuard zone_{"UTC0"};
  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
};

TEST_F(ActivityLogTest, BeginAndEndLinesTakeOneReadingOfTheClock) {
  // The header and the begin line read the clock once, at 23:59:59; the end
  // line reads it once, at midnight.
  TickingClock clock(kBeforeMidnight);
  Result<ActivityLog> log = ActivityLog::open(tree_.path("V.LOG"), fs_, clock);
  ASSERT_TRUE(log);
  log->log_end();
  log->close();
  EXPECT_EQ(tree_.read("V.LOG"),
            "VORNAKEL Log File Started on 06/17/26 at 23:59:59\r\n" +
                std::string(75, '-') +
                "\r\n23:59:59 * Begin VORNAKEL v1.00 on 06/17/26\r\n"
                "00:00:00 * End VORNAKEL v1.00 on 06/18/26\r\n");
}

TEST_F(ActivityLogTest, ABlockAfterACutLineStartsOnANewLine) {
  testing::FixedClock clock(kBeforeMidnight);
  tree_.write("V.LOG", "23:59:58 + LASTCALL.FD upd");  // the disk was full
  Result<ActivityLog> log = ActivityLog::open(tree_.path("V.LOG"), fs_, clock);
  ASSERT_TRUE(log);
  log->close();
  EXPECT_EQ(tree_.read("V.LOG"),
            "23:59:58 + LASTCALL.FD upd\r\n" + std::string(75, '-') +
                "\r\n23:59:59 * Begin VORNAKEL v1.00 on 06/17/26\r\n");
}

TEST_F(ActivityLogTest, TheLastByteIsLookedAtAsTheFirstWriteFindsTheLog) {
  // Between the open and the first write, other runs append and the log
  // may be cut short (copytruncate); the last byte then is another one.
  const std::string block =
      std::string(75, '-') +
      "\r\n23:59:59 * Begin VORNAKEL v1.00 on 06/17/26\r\n";
  const struct {
    const char* label;
    std::string at_open;
    std::string before_write;
    std::string before_block;
  } cases[] = {
      {"unchanged", "A\r\n", "A\r\n", "A\r\n"},
      {"grown by a cut line", "A\r\n", "A\r\nB cu", "A\r\nB cu\r\n"},
      {"grown by whole lines", "A cu", "A cu\r\nB\r\n", "A cu\r\nB\r\n"},
      {"emptied", "A cu", "", ""},
      {"cut short to a shorter cut line", "A long line\r\n", "B cu",
       "B cu\r\n"},
  };
  for (const auto& c : cases) {
    testing::FixedClock clock(kBeforeMidnight);
    tree_.write("V.LOG", c.at_open);
    Result<ActivityLog> log =
        ActivityLog::open(tree_.path("V.LOG"), fs_, clock);
    ASSERT_TRUE(log) << c.label;
    tree_.write("V.LOG", c.before_write);
    log->close();
    EXPECT_EQ(tree_.read("V.LOG"), c.before_block + block) << c.label;
  }
}

TEST_F(ActivityLogTest,
       AnotherRunsWriteInProgressIsWaitedForBeforeTheLastByte) {
  // Another node's run holds the log's turn and has written part of its
  // lines: the last byte is looked at only once it has written them all,
  // so no line break is put into the middle of its lines.
  tree_.write("V.LOG", "A\r\n");
  platform::Disk& host = platform::host_disk();
  Result<platform::File> other =
      host.open(tree_.path("V.LOG"), platform::OpenMode::kAppend);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->try_lock_until(platform::monotonic_nanoseconds()));
  ASSERT_TRUE(other->write_all("B in prog"));

  testing::FaultyDisk disk(host);
  int turns_asked = 0;
  disk.before_call = [&](testing::DiskCall call, const std::string&) {
    // The other run ends its write and its turn while this one waits.
    if (call == testing::DiskCall::kTryLock && ++turns_asked == 2) {
      ASSERT_TRUE(other->write_all("ress\r\n"));
      other->unlock();
    }
  };
  platform::FileSystem fs(env_, disk);
  testing::FixedClock clock(kBeforeMidnight);
  Result<ActivityLog> log = ActivityLog::open(tree_.path("V.LOG"), fs, clock);
  ASSERT_TRUE(log);
  log->close();
  if (turns_asked < 2) {
    ASSERT_TRUE(other->write_all("ress\r\n"));
  }
  EXPECT_EQ(tree_.read("V.LOG"),
            "A\r\nB in progress\r\n" + std::string(75, '-') +
                "\r\n23:59:59 * Begin VORNAKEL v1.00 on 06/17/26\r\n");
  other->close();
}

TEST_F(ActivityLogTest, ABatchOfLinesGoesOutAtItsEnd) {
  testing::FixedClock clock(kBeforeMidnight);
  Result<ActivityLog> log = ActivityLog::open(tree_.path("V.LOG"), fs_, clock);
  ASSERT_TRUE(log);
  // A new log holds its header at once; the begin block waits for the
  // run's first lines.
  const std::string header =
      "VORNAKEL Log File Started on 06/17/26 at 23:59:59\r\n";
  EXPECT_EQ(tree_.read("V.LOG"), header);
  log->log_line("- one");
  log->log_line("- two");
  EXPECT_EQ(tree_.read("V.LOG"), header);
  log->end_batch();
  EXPECT_EQ(tree_.read("V.LOG"),
            header + std::string(75, '-') +
                "\r\n23:59:59 * Begin VORNAKEL v1.00 on 06/17/26\r\n"
                "23:59:59 - one\r\n23:59:59 - two\r\n");
}

}  // namespace
}  // namespace vornakel
