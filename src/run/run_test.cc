/*
 * Tests the small parts directly (banner, path splitting, switches, time texts) and then whole
 * runs through run_vornakel. The runs work on a temporary tree mapped as drive C:, and what they
 * leave is read back from the console, the log and LASTCALL.FD. A fixed clock and a UTC zone make
 * the times in the log and the last four bytes of the record predictable. Failures are brought
 * about either by the tree itself, with a file missing or a folder in its place, or by a
 * FaultyDisk that spoils a chosen call on a chosen file. Several tests run more than once in one
 * tree, where the log keeps growing unless the test removes it.
 */
#include "run/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/activity_log.h"
#include "run/setup_sequence.h"
#include "run/switches.h"
#include "testing/faulty_disk.h"
#include "testing/map_environment.h"
#include "testing/recording_log.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using vornakel::testing::RecordingLog;

// The expected "21:14:03", "06/17/26" and the record's time bytes all follow from this value and
// must change with it.
constexpr std::int64_t kMoment = 1781730843;  // 2026-06-17 21:14:03 UTC

// The last line gets its CR LF too, so the texts of two blocks can be joined to give the text of a
// log that holds both.
std::string dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string door_file() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 32; ++i) lines.push_back("x");
  lines[0] = "12";
  lines[1] = "JANE DOE";
  lines[4] = "300";
  lines[10] = "10";
  lines[23] = "1";
  lines[31] = "SPRINGFIELD";
  return dos(lines);
}

TEST(Banner, FrameAndLinesByteForByte) {
  const std::string blue = "\x1b[1;37;44m";
  const std::string reset = "\x1b[0;37;40m";
  const std::string rule(32, '\xCD');
  // Each line begins with its newline instead of ending in one, so the banner ends without a
  // newline and the run adds its own. The width check guards the test's own texts: an inside that
  // is not 32 wide would not meet the rule above and below it. It is an EXPECT because an ASSERT
  // cannot be used where a value is returned.
  auto line = [&](const std::string& inside) {
    EXPECT_EQ(inside.size(), 32u);
    return "\n" + blue + "\xB3" + inside + "\xB3" + reset;
  };
  const std::string expected =
      "\x1b[2J\n\n" + blue + "\xD5" + rule + "\xB8" + reset +
      line("         VORNAKEL v1.00         ") +
      line("      Last Caller Transfer      ") +
      line("    For Spitfire BBS Systems    ") + line(std::string(32, ' ')) +
      line("    Caller data to FrontDoor    ") +
      line(" One run per call, no dialogue  ") + "\n" + blue + "\xD4" + rule +
      "\xBE" + reset;
  EXPECT_EQ(banner_text(), expected);
}

TEST(SplitProgramPath, DriveAndDirectory) {
  // The directory ends at the last separator of either kind: "D:\A/B\c" loses "D:" first and then
  // keeps "\A/B\". A path with neither drive nor separator, the empty one included, gives two
  // empty parts.
  const struct {
    const char* path;
    const char* drive;
    const char* dir;
  } cases[] = {
      {"C:\\SF\\VORNAKEL.EXE", "C:", "\\SF\\"},
      {"/opt/bbs/vornakel", "", "/opt/bbs/"},
      {"vornakel", "", ""},
      {"C:VORNAKEL.EXE", "C:", ""},
      {"D:\\A/B\\c", "D:", "\\A/B\\"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const ProgramPlace place = split_program_path(c.path);
    EXPECT_EQ(place.drive, c.drive) << c.path;
    EXPECT_EQ(place.dir, c.dir) << c.path;
  }
}

TEST(ApplySwitches, Table) {
  // What stands in for a missing text: "/C" without a value sets the profile to 80 blanks, and an
  // empty argument is logged as 80 blanks.
  const std::string blank(80, ' ');
  // The value ends at a second colon for /N ("/N:3:4" is 3) but not for /C, where a blank ends it.
  // A number is kept in 16 bits, so 70000 becomes 70000 - 65536 = 4464, and text that is no number
  // gives 0. "/N4" has no colon and is taken as an unknown word, which leaves the node at 1. When
  // a switch is repeated, the last one wins.
  const struct {
    std::vector<std::string> args;
    std::int16_t node;
    std::string ini;
    std::vector<std::string> log;
  } cases[] = {
      {{"/N:4"}, 4, "INI", {}},
      {{"/n:4"}, 4, "INI", {}},
      {{"/N4"}, 1, "INI", {"! Invalid argument (/N4) - ignored"}},
      {{"/X:7"}, 1, "INI", {"! Invalid argument (/X) - ignored"}},
      {{"/N"}, 0, "INI", {}},
      {{"/N:abc"}, 0, "INI", {}},
      {{"/N:3:4"}, 3, "INI", {}},
      {{"/N:-2"}, -2, "INI", {}},
      {{"/N:70000"}, 4464, "INI", {}},
      {{"/C"}, 1, blank, {}},
      {{"/c:c:\\sf\\alt.ini"}, 1, "C:\\SF\\ALT.INI", {}},
      {{"/C:C:\\MY DIR\\A.INI"}, 1, "C:\\MY", {}},
      {{"/C:A.INI", "/C:B.INI"}, 1, "B.INI", {}},
      {{"/N:2", "/N:5"}, 5, "INI", {}},
      {{""}, 1, "INI", {"! Invalid argument (" + blank + ") - ignored"}},
      {{"%s%n", "/N:7"}, 7, "INI", {"! Invalid argument (%s%n) - ignored"}},
      {{"/C:" + std::string(300, 'p')}, 1, std::string(300, 'P'), {}},
      // Control bytes of an argument never reach the log as they are.
      {{"/X\x1b[31m"},
       1,
       "INI",
       {"! Invalid argument (/X\\x1B[31m) - ignored"}},
      {{"/Y\nFAKE"}, 1, "INI", {"! Invalid argument (/Y\\x0AFAKE) - ignored"}},
      {{std::string("/Z\0\x7f", 4)},
       1,
       "INI",
       {"! Invalid argument (/Z\\x00\\x7F) - ignored"}},
  };
  for (const auto& c : cases) {
    // A new log for each row, so the lines compared are those of this row's arguments alone. The
    // "%s%n" row shows that an argument is logged as text and never used as a format.
    RecordingLog log;
    const Switches chosen = apply_switches(c.args, "INI", log);
    EXPECT_EQ(chosen.node, c.node) << c.args[0];
    EXPECT_EQ(chosen.ini_path, c.ini) << c.args[0];
    // Each ignored argument is logged, one line each, in order.
    EXPECT_EQ(log.lines, c.log) << c.args[0];
  }
}

TEST(ApplySwitches, KeepsTheLastProfileAsGiven) {
  RecordingLog log;
  // Both fields must come from the second switch. The upper-cased path is the one the run uses,
  // while the text as given lets the file system find a host file whose name has small letters.
  const Switches chosen =
      apply_switches({"/C:a.ini", "/c:/srv/Alt.ini"}, "INI", log);
  EXPECT_EQ(chosen.ini_path, "/SRV/ALT.INI");
  EXPECT_EQ(chosen.ini_given, "/srv/Alt.ini");
}

TEST(TimeTexts, TimeOfDayAndDate) {
  platform::LocalTime t;
  // Single digits throughout, so each field has to be padded with a zero.
  t.year = 1995;
  t.month = 6;
  t.day = 7;
  t.hour = 9;
  t.minute = 4;
  t.second = 3;
  EXPECT_EQ(time_of_day_text(t), "09:04:03");
  EXPECT_EQ(date_text(t), "06/07/95");
  // The year is taken modulo 100 and still padded: 2000 gives "00" and 2105 gives "05".
  t.year = 2000;
  EXPECT_EQ(date_text(t), "06/07/00");
  t.year = 2026;
  EXPECT_EQ(date_text(t), "06/07/26");
  // The year keeps two digits in every century.
  t.year = 2100;
  EXPECT_EQ(date_text(t), "06/07/00");
  t.year = 2105;
  EXPECT_EQ(date_text(t), "06/07/05");
  t.year = 1999;
  EXPECT_EQ(date_text(t), "06/07/99");
  t.hour = 23;
  t.minute = 59;
  t.second = 10;
  EXPECT_EQ(time_of_day_text(t), "23:59:10");
}

class RunTest : public ::testing::Test {
 protected:
  // The tree's root is drive C:, so C:\SF and C:\FD in the profile are folders of the tree. The
  // program's folder is made here because the log is created in it even when a test writes no
  // profile.
  RunTest() : clock_(kMoment) {
    env_.set("VORNAKEL_DRIVE_C", tree_.root());
    tree_.make_dir("prog");
  }
  // Runs the program as if started by its full path, and returns its exit status. The folder is
  // given in small letters while the log shows it as C:\PROG, so the upper-casing is tested along
  // the way.
  int run(const std::vector<std::string>& args,
          platform::Disk& disk = platform::host_disk()) {
    // A new console for each run: the expected texts cover the latest run only, also in tests that
    // run several times.
    console_ = platform::StringConsole();
    // The program path is the real one, as the host gives it.
    return run_vornakel("C:\\prog\\VORNAKEL.EXE", args, env_, clock_, console_,
                        false, disk);
  }

  // The least a run needs to succeed: a profile, a door file and a LASTCALL.FD, which must exist
  // already because a run does not create it. Calling this again empties the record but leaves the
  // log as it is.
  void road_of_one_call() {
    tree_.write("prog/SFBBS.INI", dos({"[NODE_1]", "ROOT_DIR1=C:\\SF\\", "",
                                       "[VORN_AKEL]", "FD_DIR=C:\\FD"}));
    tree_.write("SF/SFDOORS.DAT", door_file());
    tree_.write("FD/LASTCALL.FD", "");
  }

  // The whole of standard output, banner included, for a run that gets past its opening lines; a
  // comparison with it also fails on a line too many.
  std::string console_with(const std::vector<std::string>& lines) {
    std::string out = banner_text() + "\n\nVORNAKEL execution beginning\n";
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  testing::FixedClock clock_;
  platform::StringConsole console_;
  // Keeps the zone of the machine out of the tests: kMoment is 21:14:03 only in UTC.
  vornakel::testing::ZoneGuard zone_{"UTC0"};
};

TEST_F(RunTest, RoadOfOneCallFirstAndLaterRun) {
  road_of_one_call();
  ASSERT_EQ(run({"/N:1"}), 0);
  EXPECT_EQ(console_.out, console_with({"Loading Basic Configuration",
                                        "Loading VORNAKEL Configuration",
                                        "LASTCALL.FD updated successfully",
                                        "VORNAKEL execution terminating"}));
  // The profile, the door file and the node agree, so there must be no warning at all.
  EXPECT_EQ(console_.err, "");
  const std::vector<std::string> block = {
      std::string(75, '-'),
      "21:14:03 * Begin VORNAKEL v1.00 on 06/17/26",
      "21:14:03 - Using VORNAKEL custom configuration",
      "21:14:03 >      VORNAKEL INI File: C:\\PROG\\SFBBS.INI",
      "21:14:03 >            Node Number:   1",
      "21:14:03 - Loading Basic Configuration",
      "21:14:03 - Loading VORNAKEL Configuration",
      "21:14:03 + LASTCALL.FD updated successfully",
      "21:14:03 >      User Name: JANE DOE",
      "21:14:03 >           From: SPRINGFIELD",
      "21:14:03 >         User #:    12",
      "21:14:03 >          Level:    10",
      "21:14:03 >          Speed:   300",
      "21:14:03 >           Node:     1",
      "21:14:03 * End VORNAKEL v1.00 on 06/17/26",
  };
  // The header line is written only when the log is new, so it stands apart from the block that
  // each run adds.
  std::vector<std::string> first = {
      "VORNAKEL Log File Started on 06/17/26 at 21:14:03"};
  first.insert(first.end(), block.begin(), block.end());
  EXPECT_EQ(tree_.read("prog/VORNAKEL.LOG"), dos(first));
  EXPECT_EQ(tree_.read("FD/LASTCALL.FD").size(), 84u);

  // A later run appends its block without a header, here with no argument.
  ASSERT_EQ(run({}), 0);
  std::vector<std::string> second = block;
  // Without arguments the third line of the block says "default" in place of "custom"; the rest is
  // the same, since /N:1 names the default node.
  second[2] = "21:14:03 - Using VORNAKEL default configuration";
  EXPECT_EQ(tree_.read("prog/VORNAKEL.LOG"), dos(first) + dos(second));
}

TEST_F(RunTest, LogDatesKeepTwoDigitsInTheNextCentury) {
  road_of_one_call();
  clock_.set(4116950043);  // 2100-06-17 21:14:03 UTC
  ASSERT_EQ(run({"/N:1"}), 0);
  const std::string log = tree_.read("prog/VORNAKEL.LOG");
  // Takes the first line with its CR LF. If there were no newline, npos + 1 would wrap to 0 and
  // the empty text would fail the comparison.
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            "VORNAKEL Log File Started on 06/17/00 at 21:14:03\r\n");
  EXPECT_NE(log.find("21:14:03 * Begin VORNAKEL v1.00 on 06/17/00\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("21:14:03 * End VORNAKEL v1.00 on 06/17/00\r\n"),
            std::string::npos);
}

TEST_F(RunTest, SfpathLengthLimit) {
  road_of_one_call();
  // 62 is the longest length accepted; the empty value after it shows that being set is no reason
  // to stop.
  env_.set("SFPATH", std::string(62, 'S'));
  EXPECT_EQ(run({}), 0);
  env_.set("SFPATH", "");
  EXPECT_EQ(run({}), 0);
  // Kept to show that the run with 63 characters stops before the log is opened: not even a begin
  // line may be added.
  const std::string log_before = tree_.read("prog/VORNAKEL.LOG");
  env_.set("SFPATH", std::string(63, 'S'));
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(console_.out,
            console_with({"SFPATH variable too long - 62 character max",
                          "VORNAKEL execution terminating"}));
  EXPECT_EQ(tree_.read("prog/VORNAKEL.LOG"), log_before);
}

TEST_F(RunTest, ConfigurationStopClosesTheLogWithoutEndLine) {
  // An empty FD_DIR= counts as not set and stops the run, while the missing [NODE_1] only brings a
  // warning, as the node then has its defaults.
  tree_.write("prog/SFBBS.INI", dos({"[VORN_AKEL]", "FD_DIR="}));
  // The argument is ignored, yet its presence makes the log say "custom configuration".
  EXPECT_EQ(run({"/X"}), 2);
  EXPECT_EQ(
      console_.out,
      console_with({"Loading Basic Configuration",
                    "Loading VORNAKEL Configuration",
                    "Could not open OR error processing C:\\PROG\\SFBBS.INI",
                    "VORNAKEL execution terminating"}));
  const std::string profile = tree_.path("prog/SFBBS.INI");
  EXPECT_EQ(console_.err,
            "warning: argument /X ignored: vornakel takes /N:node and "
            "/C:path\n"
            "warning: " +
                profile +
                " has no section [NODE_1]: node 1 uses the defaults "
                "(ROOT_DIR1=C:\\SF\\)\n"
                "FD_DIR is not set in [VORN_AKEL] of " +
                profile +
                ": add FD_DIR= and the DOS folder of FrontDoor's LASTCALL.FD "
                "before the first empty line of that section\n");
  // The log is compared whole, so it must end with the "!" line; a run stopped by its
  // configuration writes no "* End" line.
  EXPECT_EQ(
      tree_.read("prog/VORNAKEL.LOG"),
      dos({"VORNAKEL Log File Started on 06/17/26 at 21:14:03",
           std::string(75, '-'), "21:14:03 * Begin VORNAKEL v1.00 on 06/17/26",
           "21:14:03 ! Invalid argument (/X) - ignored",
           "21:14:03 - Using VORNAKEL custom configuration",
           "21:14:03 >      VORNAKEL INI File: C:\\PROG\\SFBBS.INI",
           "21:14:03 >            Node Number:   1",
           "21:14:03 - Loading Basic Configuration",
           "21:14:03 - Loading VORNAKEL Configuration",
           "21:14:03 ! FD_DIR not defined in C:\\PROG\\SFBBS.INI",
           // One line, too long for one line of code.
           std::string("21:14:03 ! Could not open OR error processing ") +
               "C:\\PROG\\SFBBS.INI"}));
}

TEST_F(RunTest, MissingProfileStopsWithAHint) {
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(console_.err, "profile SFBBS.INI not found in " +
                              tree_.path("prog") +
                              ": create it there, beside the program, or "
                              "name one with /C:path\n");
  // The missing profile was named by the operator this time, so the advice must change from
  // creating SFBBS.INI to checking the path.
  EXPECT_EQ(run({"/C:C:\\ALT.INI"}), 2);
  EXPECT_EQ(console_.err,
            "profile C:\\ALT.INI not found: check the path given with /C:\n");
}

TEST_F(RunTest, TransferFailuresReachTheEndLine) {
  road_of_one_call();
  tree_.write("SF/SFDOORS.DAT", "");
  // An empty door file still gives a record, with the time.
  ASSERT_EQ(run({}), 0);
  std::string bytes = tree_.read("FD/LASTCALL.FD");
  // Must stop the test on failure, since substr(80) throws when the text is shorter than that.
  ASSERT_EQ(bytes.size(), 84u);
  EXPECT_EQ(bytes.substr(0, 80), std::string(80, '\0'));
  // The time is stored with its low byte first: 0x6A330E1B is 1781730843.
  EXPECT_EQ(bytes.substr(80), "\x1b\x0e\x33\x6a");  // kMoment, UTC

  const std::string log_before = tree_.read("prog/VORNAKEL.LOG");
  // LASTCALL.FD is opened before the door file is read. The old content must survive the missing
  // door file, so opening may not cut the file short.
  tree_.write("FD/LASTCALL.FD", "OLD");
  std::filesystem::remove(tree_.path("SF/SFDOORS.DAT"));
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(tree_.read("FD/LASTCALL.FD"), "OLD");
  // The missing door file is told in the log and on standard error, but not on standard output.
  EXPECT_EQ(console_.out, console_with({"Loading Basic Configuration",
                                        "Loading VORNAKEL Configuration",
                                        "VORNAKEL execution terminating"}));
  const std::string added =
      tree_.read("prog/VORNAKEL.LOG").substr(log_before.size());
  // The two lines must follow each other directly: a failed transfer still closes its block with
  // the end line, unlike a configuration stop.
  EXPECT_NE(added.find("21:14:03 ! Could not open SFDOORS.DAT\r\n"
                       "21:14:03 * End VORNAKEL v1.00 on 06/17/26\r\n"),
            std::string::npos);

  // Both files are missing now, and the message names LASTCALL.FD because it is opened first.
  std::filesystem::remove(tree_.path("FD/LASTCALL.FD"));
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(console_.out, console_with({"Loading Basic Configuration",
                                        "Loading VORNAKEL Configuration",
                                        "Could not open LASTCALL.FD",
                                        "VORNAKEL execution terminating"}));
}

TEST_F(RunTest, AFailedOrUnfinishedWriteOfTheRecordStopsTheRun) {
  using vornakel::testing::DiskCall;
  using vornakel::testing::FaultyDisk;
  const struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*set)(FaultyDisk& disk);
    int status;
  } cases[] = {
      {"a write that fails",
       [](FaultyDisk& disk) { disk.fail(DiskCall::kWrite, "LASTCALL.FD"); }, 2},
      {"a short write, then a full disk",
       [](FaultyDisk& disk) {
         // The first write takes only a part, so the rest needs a second call, and that is the one
         // set to fail.
         disk.shorten_write("LASTCALL.FD", 1, 10);
         disk.fail(DiskCall::kWrite, "LASTCALL.FD", 2, ENOSPC);
       },
       2},
      {"a close that tells of a lost write",
       [](FaultyDisk& disk) {
         // A system may report a lost write only when the file is closed, so success may not be
         // announced before the close has gone well.
         disk.fail(DiskCall::kClose, "LASTCALL.FD", 1, ENOSPC);
       },
       2},
      // A short write alone is carried on to the end.
      {"a short write",
       [](FaultyDisk& disk) { disk.shorten_write("LASTCALL.FD", 1, 10); }, 0},
  };
  for (const auto& c : cases) {
    road_of_one_call();
    // A new disk for each row, so that calls are counted from 1 again.
    FaultyDisk disk;
    c.set(disk);
    EXPECT_EQ(run({}, disk), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(tree_.read("FD/LASTCALL.FD").size(), 84u) << c.what;
      EXPECT_NE(console_.out.find("LASTCALL.FD updated successfully\n"),
                std::string::npos)
          << c.what;
      // Skips the removal of the log at the end of the loop. The row that succeeds must therefore
      // stay last: a failing row after it would find "updated successfully" in the log left
      // behind.
      continue;
    }
    EXPECT_EQ(console_.out, console_with({"Loading Basic Configuration",
                                          "Loading VORNAKEL Configuration",
                                          "Could not update LASTCALL.FD",
                                          "VORNAKEL execution terminating"}))
        << c.what;
    const std::string log = tree_.read("prog/VORNAKEL.LOG");
    EXPECT_NE(log.find("21:14:03 ! Could not update LASTCALL.FD\r\n"
                       "21:14:03 * End VORNAKEL v1.00 on 06/17/26\r\n"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(log.find("updated successfully"), std::string::npos) << c.what;
    // The next row searches the whole log, so lines of this run must not be there to satisfy it.
    std::filesystem::remove(tree_.path("prog/VORNAKEL.LOG"));
  }
}

// Whichever read of the profile fails, the run stops and says that the
// profile could not be read and why, never that it lacks a section or a key.
TEST_F(RunTest, AProfileWhoseReadingFailsIsToldWithTheSystemsReason) {
  using vornakel::testing::DiskCall;
  road_of_one_call();
  int reads = 0;
  {
    // An undisturbed run first, only to learn how often the profile is read; the loop below then
    // fails each of those reads in turn, whatever their number is.
    vornakel::testing::FaultyDisk counting;
    ASSERT_EQ(run({}, counting), 0);
    reads = counting.calls(DiskCall::kRead, "SFBBS.INI");
  }
  // With fewer than two reads the loop would try only the first one, or none, and prove little.
  ASSERT_GE(reads, 2);
  for (const int error : {EIO, EINVAL}) {
    for (int nth = 1; nth <= reads; ++nth) {
      const std::string what =
          "read " + std::to_string(nth) + ", error " + std::to_string(error);
      // The counting run above has written a record, so the file is emptied before each try to
      // show that the failed run leaves it alone.
      tree_.write("FD/LASTCALL.FD", "");
      vornakel::testing::FaultyDisk disk;
      disk.fail(DiskCall::kRead, "SFBBS.INI", nth, error);
      EXPECT_EQ(run({}, disk), 2) << what;
      // The reason is taken from Failure, so the test does not depend on the system's wording. The
      // comparison is exact, so a complaint about a missing section or key would fail it.
      EXPECT_EQ(console_.err,
                "profile cannot be read: " + tree_.path("prog/SFBBS.INI") +
                    ": " + Failure::host("", error).reason() + "\n")
          << what;
      EXPECT_NE(console_.out.find("Could not open OR error processing "),
                std::string::npos)
          << what;
      EXPECT_EQ(tree_.read("FD/LASTCALL.FD"), "") << what;
    }
  }
}

TEST_F(RunTest, AFailedWriteOfTheLogIsToldAndTheRecordStillWritten) {
  using vornakel::testing::DiskCall;
  road_of_one_call();
  // With a log already there the run writes no header line.
  tree_.write("prog/VORNAKEL.LOG", "OLD\r\n");
  vornakel::testing::FaultyDisk disk;
  // The second write of the log: the configuration's lines.
  disk.fail(DiskCall::kWrite, "VORNAKEL.LOG", 2, ENOSPC);
  // Losing lines of the log does not change the exit status, since the record itself was written.
  EXPECT_EQ(run({}, disk), 0);
  EXPECT_EQ(tree_.read("FD/LASTCALL.FD").size(), 84u);
  EXPECT_EQ(
      console_.err,
      "VORNAKEL.LOG could not take all of this run's lines: " +
          tree_.path("prog/VORNAKEL.LOG") +
          ": No space left on device: make room on its disk (or raise the "
          "file-size limit); the run went on without them\n");
}

TEST_F(RunTest, LogThatCannotBeOpened) {
  road_of_one_call();
  // A folder with the log's name makes the open fail for every user; taking away write permission
  // would not stop a superuser.
  tree_.make_dir("prog/VORNAKEL.LOG");
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(console_.out, console_with({"Could not open VORNAKEL.LOG",
                                        "VORNAKEL execution terminating"}));
  EXPECT_EQ(console_.err, "VORNAKEL.LOG cannot be created or opened in " +
                              tree_.path("prog") + ": " +
                              tree_.path("prog/VORNAKEL.LOG") +
                              ": Is a directory: the program keeps its log in "
                              "its own folder, which must be writable\n");
  // The run stops before LASTCALL.FD is written, so it is as empty as it was set up.
  EXPECT_EQ(tree_.read("FD/LASTCALL.FD"), "");
}

}  // namespace
}  // namespace vornakel
