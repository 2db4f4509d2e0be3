/*
 * Runs the stamping, writing and opening of LASTCALL.FD against files in a temporary tree and
 * compares the results byte for byte. The stamp is first computed alone for several zones, then
 * again through write_last_call with a fixed clock, where it must turn up both in the caller's
 * record and in the file. A recording log and a string console catch the messages, so their exact
 * text is part of what is held fast. Opening goes through a FileSystem whose drive C: is mapped to
 * the tree.
 */
#include "transfer/last_call_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk.h"
#include "testing/host_testing.h"
#include "testing/map_environment.h"
#include "testing/recording_log.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using vornakel::testing::RecordingLog;
using vornakel::testing::ZoneGuard;

// One moment in the northern winter and one in its summer, so that a zone with daylight saving
// gives them different offsets.
constexpr std::int64_t kJanuary15 = 1768478400;  // 2026-01-15 12:00:00 UTC
constexpr std::int64_t kJuly15 = 1784116800;     // 2026-07-15 12:00:00 UTC

// These cases need no daylight rules: EST5 has no daylight name, so July keeps the winter offset,
// and EST5EDT is asked about January alone. For EST5 in January the stamp is 1768478400 - 18000 =
// 1768460400.
TEST(CallTime, IsTheLocalClockTimeOfTheMoment) {
  const struct {
    const char* zone;
    std::int64_t utc;
    std::int64_t offset;
  } cases[] = {
      {"UTC0", kJanuary15, 0},
      {"EST5", kJanuary15, -5 * std::int64_t{3600}},
      {"EST5", kJuly15, -5 * std::int64_t{3600}},
      {"EST5EDT", kJanuary15, -5 * std::int64_t{3600}},
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(local_clock_seconds(c.utc), c.utc + c.offset) << c.zone;
  }
}

TEST(CallTime, CountsTheDaylightHourOnlyWhileItIsInForce) {
  // The July offsets depend on the host knowing when daylight saving starts and ends, so a host
  // without the rules skips with the reason instead of failing.
  if (const auto missing = vornakel::testing::zone_rules_missing()) {
    GTEST_SKIP() << *missing;
  }
  // A POSIX zone string counts hours west of UTC, so EST5 is -5 hours here and CET-1 is +1, or +2
  // in summer. The comma part gives the change dates as month, week and weekday: M3.2.0 is the
  // second Sunday of March, and week 5 means the last one.
  const struct {
    const char* zone;
    std::int64_t utc;
    std::int64_t offset;
  } cases[] = {
      {"EST5EDT", kJanuary15, -5 * std::int64_t{3600}},
      {"EST5EDT", kJuly15, -4 * std::int64_t{3600}},
      {"EST5EDT,M3.2.0,M11.1.0", kJanuary15, -5 * std::int64_t{3600}},
      {"EST5EDT,M3.2.0,M11.1.0", kJuly15, -4 * std::int64_t{3600}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJuly15, 2 * std::int64_t{3600}},
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(local_clock_seconds(c.utc), c.utc + c.offset) << c.zone;
  }
}

TEST(CallTime, StampedThroughTheInjectedClock) {
  // July's stamp carries the daylight hour.
  if (const auto missing = vornakel::testing::zone_rules_missing()) {
    GTEST_SKIP() << *missing;
  }
  ZoneGuard zone("EST5EDT");
  vornakel::testing::TempTree tree;
  // The file starts empty: the first round makes it 84 bytes long and the second writes over the
  // same bytes, so the size is 84 after both.
  tree.write("LASTCALL.FD", "");
  RecordingLog log;
  platform::StringConsole console;
  for (const std::int64_t utc : {kJanuary15, kJuly15}) {
    // Each write closes the file, as a run does once.
    platform::File file = std::move(*platform::host_disk().open(
        tree.path("LASTCALL.FD"), platform::OpenMode::kUpdate));
    testing::FixedClock clock(utc);
    LastCallRecord record;
    ASSERT_TRUE(write_last_call(record, file, clock, log, console));
    const std::int64_t offset = utc == kJanuary15 ? -5 * 3600 : -4 * 3600;
    EXPECT_EQ(record.call_time, utc + offset);
    const std::string bytes = tree.read("LASTCALL.FD");
    ASSERT_EQ(bytes.size(), 84u);
    // The call time's four bytes at offset 80, least significant first.
    std::uint32_t stored = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // char may be signed, so the byte goes through unsigned char first; a byte of 0x80 or more
      // would otherwise widen with its upper bits set and spoil the bytes around it.
      stored |= std::uint32_t{static_cast<unsigned char>(bytes[80 + i])}
                << (8 * i);
    }
    // Both stamps, 1768460400 and 1784102400, are below 2^31, so the unsigned value read back
    // equals the signed call time.
    EXPECT_EQ(static_cast<std::int64_t>(stored), utc + offset);
  }
}

TEST(WriteLastCall, WritesTheStartLeavesTheRestAndLogsDetails) {
  ZoneGuard zone("UTC0");
  vornakel::testing::TempTree tree;
  std::string old(200, '\0');
  // Byte i holds the value i, and with 200 bytes no value repeats, so a tail that was shifted,
  // cleared or cut would show.
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i);
  tree.write("LASTCALL.FD", old);
  Result<platform::File> opened = platform::host_disk().open(
      tree.path("LASTCALL.FD"), platform::OpenMode::kUpdate);
  ASSERT_TRUE(opened);
  platform::File& file = *opened;
  LastCallRecord record;
  // Percent signs in the caller's texts must reach the log as they are; used as a format string
  // they would be taken for conversions.
  record.name = "%s%n%x";
  record.city = "100% SURE";
  record.user_number = 12;
  record.level = 10;
  record.speed = 28800;
  record.node = 1;
  testing::FixedClock clock(kJanuary15);
  RecordingLog log;
  platform::StringConsole console;
  ASSERT_TRUE(write_last_call(record, file, clock, log, console));
  const std::string bytes = tree.read("LASTCALL.FD");
  ASSERT_EQ(bytes.size(), 200u);
  // Encoded after the write, because write_last_call puts the call time into the record; encoded
  // earlier, bytes 80 to 83 would still be zero.
  const LastCallBytes encoded = encode_last_call(record);
  EXPECT_EQ(bytes.substr(0, 84),
            std::string(reinterpret_cast<const char*>(encoded.data()), 84));
  EXPECT_EQ(bytes.substr(84), old.substr(84));
  // The numbers are set right-aligned in five places, which 28800 fills.
  const std::vector<std::string> expected = {
      "+ LASTCALL.FD updated successfully",
      ">      User Name: %s%n%x",
      ">           From: 100% SURE",
      ">         User #:    12",
      ">          Level:    10",
      ">          Speed: 28800",
      ">           Node:     1",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_EQ(console.out, "LASTCALL.FD updated successfully\n");
}

TEST(OpenLastCall, NeverCreatesTheFile) {
  vornakel::testing::TempTree tree;
  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", tree.root()}});
  platform::StringConsole console;
  platform::FileSystem fs(env, platform::host_disk());
  RecordingLog log;
  // The folder exists, so the failure comes from the missing file and not from a path that leads
  // nowhere.
  tree.make_dir("Fd");
  EXPECT_FALSE(open_last_call("c:\\fd\\", fs, log, console));
  EXPECT_FALSE(tree.exists("Fd/LASTCALL.FD"));
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"! Could not open LASTCALL.FD"});
  EXPECT_EQ(console.out, "Could not open LASTCALL.FD\n");
  tree.write("Fd/lastcall.fd", "");
  // A second FileSystem looks at the disk afresh, so the outcome does not rest on what the first
  // one found before the file existed.
  platform::FileSystem later_run(env, platform::host_disk());
  EXPECT_TRUE(open_last_call("c:\\fd\\", later_run, log, console));
}

}  // namespace
}  // namespace vornakel
