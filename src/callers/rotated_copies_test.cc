#include "callers/rotated_copies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "callers/log_text_for_tests.h"
#include "testing/faulty_disk.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using testing::calls_from;
using testing::kSomeMorning;

constexpr std::int64_t kDay = 86400;

TEST(RotatedCopyNumber, IsTheNumberLogrotateAddsToTheLogsName) {
  const struct {
    const char* name;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"VORNAKEL.LOG.1", 1},         {"vornakel.log.2.gz", 2},
      {"Vornakel.Log.12.GZ", 12},    {"VORNAKEL.LOG.999999999", 999999999},
      {"VORNAKEL.LOG", {}},          {"VORNAKEL.LOG.", {}},
      {"VORNAKEL.LOG.gz", {}},       {"VORNAKEL.LOG.0", {}},
      {"VORNAKEL.LOG.01", {}},       {"VORNAKEL.LOG.1a", {}},
      {"VORNAKEL.LOG.1.gz.gz", {}},  {"VORNAKEL.LOGX.1", {}},
      {"VORNAKEL.LOG-20260314", {}}, {"OTHER.LOG.1", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rotated_copy_number("VORNAKEL.LOG", c.name), c.number) << c.name;
  }
}

class RotatedCopiesTest : public ::testing::Test {
 protected:
  RotatedCopiesTest()
      : env_({{"VORNAKEL_DRIVE_C", tree_.root()}}), fs_(env_, disk_) {}

  testing::TempTree tree_;
  testing::MapEnvironment env_;
  testing::FaultyDisk disk_;
  platform::FileSystem fs_;
};

std::string listed(const std::vector<ListedLog>& logs) {
  std::string out;
  for (const ListedLog& log : logs) {
    out += log.shown + " #" + std::to_string(log.rotation) + " @" +
           std::to_string(log.place);
    for (const std::string& path : log.found_at) {
      out += " " + path.substr(path.find_last_of("/\\") + 1);
    }
    out += '\n';
  }
  return out;
}

TEST_F(RotatedCopiesTest, FindsEachCopyOnceInAnyLetterCase) {
  for (const char* name :
       {"VORNAKEL.LOG", "vornakel.log.1", "VORNAKEL.LOG.2", "VORNAKEL.LOG.2.gz",
        "VORNAKEL.LOG.10.GZ", "VORNAKEL.LOG.3.gz", "VORNAKEL.LOGX.1",
        "VORNAKEL.LOG.01", "OTHER.LOG.1"}) {
    tree_.write(std::string("SF/") + name, "");
  }
  const std::vector<ListedLog> logs = list_logs(
      fs_, {"C:\\SF\\VORNAKEL.LOG", "C:\\SF\\VORNAKEL.LOG.3.GZ"}, true);
  // The copy given is read as given, at its own place; the plain copy of
  // number 2 first, the compressed one in its stead should it be gone.
  EXPECT_EQ(listed(logs),
            "C:\\SF\\VORNAKEL.LOG #0 @0\n"
            "C:\\SF\\vornakel.log.1 #1 @0 vornakel.log.1\n"
            "C:\\SF\\VORNAKEL.LOG.2 #2 @0 VORNAKEL.LOG.2 VORNAKEL.LOG.2.gz\n"
            "C:\\SF\\VORNAKEL.LOG.10.GZ #10 @0 VORNAKEL.LOG.10.GZ\n"
            "C:\\SF\\VORNAKEL.LOG.3.GZ #3 @1\n");
  // One series: the log and its copies.
  for (const ListedLog& log : logs) EXPECT_EQ(log.series, logs[0].series);
  EXPECT_EQ(listed(list_logs(fs_, {"C:\\SF\\VORNAKEL.LOG"}, false)),
            "C:\\SF\\VORNAKEL.LOG #0 @0\n");
  // Nothing was opened to find them.
  EXPECT_EQ(disk_.calls(testing::DiskCall::kOpen), 0);
  // A link to a copy is that copy (where the host makes links).
  std::error_code no_links;
  std::filesystem::create_symlink(tree_.path("SF/vornakel.log.1"),
                                  tree_.path("ONE.LOG"), no_links);
  if (!no_links) {
    EXPECT_EQ(
        list_logs(fs_, {"C:\\ONE.LOG", "C:\\SF\\VORNAKEL.LOG"}, true).size(),
        5u);
  }
}

TEST_F(RotatedCopiesTest, ACopyRenamedWhileTheLogsAreReadIsPassedOver) {
  // The log and two copies, each of them too few calls for the listing.
  const std::int64_t t = kSomeMorning;
  tree_.write("SF/VORNAKEL.LOG", calls_from("NEW", t + 2 * kDay, 3));
  tree_.write("SF/VORNAKEL.LOG.1", calls_from("MID", t + kDay, 3));
  tree_.write("SF/VORNAKEL.LOG.2", calls_from("OLD", t, 3));
  const std::vector<ListedLog> logs =
      list_logs(fs_, {"C:\\SF\\VORNAKEL.LOG"}, true);
  ASSERT_EQ(logs.size(), 3u);
  // logrotate turns the logs over once VORNAKEL.LOG is open: .2 goes to .3
  // (not listed), .1 to .2, and the log to .1, where the listing finds the
  // file it read already.
  bool rotated = false;
  disk_.before_call = [&](testing::DiskCall call, const std::string& path) {
    if (rotated || call != testing::DiskCall::kRead ||
        path.find("VORNAKEL.LOG") == std::string::npos) {
      return;
    }
    rotated = true;
    for (const auto& [from, to] :
         {std::pair{"SF/VORNAKEL.LOG.2", "SF/VORNAKEL.LOG.3"},
          std::pair{"SF/VORNAKEL.LOG.1", "SF/VORNAKEL.LOG.2"},
          std::pair{"SF/VORNAKEL.LOG", "SF/VORNAKEL.LOG.1"}}) {
      ASSERT_EQ(std::rename(tree_.path(from).c_str(), tree_.path(to).c_str()),
                0);
    }
  };
  // The copies passed over, by their names.
  std::string passed_over;
  const LogTold told = [&](const ListedLog& log, const CallLogCounts* counts) {
    if (counts == nullptr) passed_over += log.shown + '\n';
  };
  CallSelection selection(CallFilter{}, 10);
  const std::optional<LogReadFailure> failed =
      read_listed_logs(fs_, logs, LogReading::kAsNeeded, selection, told);
  ASSERT_FALSE(failed) << failed->why.describe();
  EXPECT_TRUE(rotated);
  EXPECT_EQ(passed_over, "C:\\SF\\VORNAKEL.LOG.1\n");
  // Each call once: MID under its new name, OLD no longer among the names
  // that were found.
  std::string names;
  for (const Call& call : selection.newest_first()) names += call.name + ' ';
  EXPECT_EQ(names, "NEW2 NEW1 NEW0 MID2 MID1 MID0 ");

  // The next run made the log anew; a copy that is gone under every name
  // it was found by is passed over.
  tree_.write("SF/VORNAKEL.LOG", calls_from("NEWEST", t + 3 * kDay, 2));
  std::remove(tree_.path("SF/VORNAKEL.LOG.2").c_str());
  disk_.before_call = nullptr;
  passed_over.clear();
  CallSelection again(CallFilter{}, 10);
  ASSERT_FALSE(read_listed_logs(fs_, logs, LogReading::kWhole, again, told));
  EXPECT_EQ(passed_over, "C:\\SF\\VORNAKEL.LOG.2\n");
  names.clear();
  for (const Call& call : again.newest_first()) names += call.name + ' ';
  EXPECT_EQ(names, "NEWEST1 NEWEST0 NEW2 NEW1 NEW0 ");
}

TEST_F(RotatedCopiesTest, AMissingLogGivenIsStillAFailure) {
  tree_.write("SF/VORNAKEL.LOG.1", calls_from("OLD", kSomeMorning, 3));
  const std::vector<ListedLog> logs =
      list_logs(fs_, {"C:\\SF\\VORNAKEL.LOG"}, true);
  ASSERT_EQ(logs.size(), 2u);
  CallSelection selection(CallFilter{}, 10);
  const std::optional<LogReadFailure> failed =
      read_listed_logs(fs_, logs, LogReading::kAsNeeded, selection);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->log, "C:\\SF\\VORNAKEL.LOG");
  EXPECT_EQ(failed->why.error_number, ENOENT);
}

}  // namespace
}  // namespace vornakel
