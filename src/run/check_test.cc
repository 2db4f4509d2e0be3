/*
 * Runs check_vornakel against a temporary tree that plays drive C: and compares its status and
 * single report lines with what is expected. The fixture first lays out a tree that gives status
 * 0; a test then changes the profile or the door file, or makes a read fail, calls check(), and
 * picks lines out with line_starting(). The captured console is shared state that check()
 * replaces, so the lines of one run must be read before the next run starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "run/run.h"
#include "testing/faulty_disk.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

// A door file of `count` lines for node `node`.
std::string door_lines(std::size_t count, int node = 1) {
  std::string text;
  for (std::size_t line = 1; line <= count; ++line) {
    text += line == 1    ? std::string("12")
            : line == 2  ? std::string("JANE DOE")
            : line == 24 ? std::to_string(node)
                         : std::string("x");
    text += "\r\n";
  }
  return text;
}

class CheckTest : public ::testing::Test {
 protected:
  CheckTest() {
    // Maps C: to the temporary root, so C:\SF in the profile is the SF folder made here.
    env_.set("VORNAKEL_DRIVE_C", tree_.root());
    tree_.make_dir("prog");
    profile(
        {"[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"});
    tree_.write("SF/SFDOORS.DAT", door_lines(32));
    // The file has to exist beforehand, since a run opens LASTCALL.FD but never creates it.
    tree_.write("FD/LASTCALL.FD", std::string(84, '\0'));
  }

  void profile(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    tree_.write("prog/SFBBS.INI", text);
  }

  int check(const std::vector<std::string>& arguments,
            platform::Disk& disk = platform::host_disk()) {
    // A fresh console keeps lines of an earlier run out of line_starting(), which returns the
    // first match.
    console_ = platform::StringConsole();
    return check_vornakel("C:\\prog\\VORNAKEL.EXE", arguments, env_, console_,
                          false, disk);
  }

  // The report's line that starts with `start`, or "" when there is none.
  std::string line_starting(const std::string& start) const {
    std::size_t at = 0;
    while (at < console_.out.size()) {
      const std::size_t end = console_.out.find('\n', at);
      std::string line = console_.out.substr(at, end - at);
      if (line.rfind(start, 0) == 0) return line;
      // Must come before the step below: npos + 1 wraps to 0 and the search would start over
      // without end.
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return "";
  }

  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::StringConsole console_;
};

TEST_F(CheckTest, TheAnswerForAScript) {
  // In the last case node 2 has no section, so its folder defaults to C:\SF\, where the door file
  // for node 2 lies: the missing section is the one warning.
  const struct {
    const char* what;
    std::string door;
    std::vector<std::string> arguments;
    int status;
    const char* result;
  } cases[] = {
      {"a healthy tree",
       door_lines(32),
       {"/N:1"},
       0,
       "result: a run would write the record"},
      {"one line short",
       door_lines(31),
       {"/N:1"},
       1,
       "result: a run would write the record, with 1 warning above"},
      {"another node's door file",
       door_lines(32, 3),
       {"/N:1"},
       1,
       "result: a run would write the record, with 1 warning above"},
      // The node is known once line 24 is read: a short file of another
      // node is two warnings, one of fewer lines only one.
      {"short, another node",
       door_lines(24, 3),
       {"/N:1"},
       1,
       "result: a run would write the record, with 2 warnings above"},
      {"short before the node line",
       door_lines(23, 3),
       {"/N:1"},
       1,
       "result: a run would write the record, with 1 warning above"},
      {"no section of the node",
       door_lines(32, 2),
       {"/N:2"},
       1,
       "result: a run would write the record, with 1 warning above"},
  };
  for (const auto& c : cases) {
    tree_.write("SF/SFDOORS.DAT", c.door);
    EXPECT_EQ(check(c.arguments), c.status) << c.what;
    EXPECT_EQ(line_starting("result: "), c.result) << c.what;
  }
}

TEST_F(CheckTest, EachValueSaysWhereItCameFrom) {
  ASSERT_EQ(check({}), 0) << console_.out;
  EXPECT_EQ(line_starting("node: "),
            "node: 1 (default), section [NODE_1] found");
  // Only the first 34 characters, the length of the expected text, are compared; the rest of the
  // line is left open.
  EXPECT_EQ(line_starting("ROOT_DIR1: ").substr(0, 34),
            "ROOT_DIR1: C:\\SF\\ (from [NODE_1]) ");
  // [NODE_1] stays, with another key, so the default comes from the missing ROOT_DIR1 line and not
  // from a missing section.
  profile({"[NODE_1]", "OTHER=1", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"});
  check({"/N:1"});
  EXPECT_EQ(line_starting("ROOT_DIR1: ").substr(0, 60),
            "ROOT_DIR1: C:\\SF\\ (default: [NODE_1] has no ROOT_DIR1 line) ");
  EXPECT_EQ(line_starting("node: "),
            "node: 1 (from /N:), section [NODE_1] found");
}

TEST_F(CheckTest, AMissingProfileEndsTheReport) {
  std::filesystem::remove(tree_.path("prog/SFBBS.INI"));
  EXPECT_EQ(check({"/N:1"}), 2);
  EXPECT_EQ(line_starting("ROOT_DIR1"), "");
  EXPECT_EQ(line_starting("node: "), "");
  EXPECT_EQ(line_starting("result: "),
            "result: a run would stop: Could not open OR error processing "
            "C:\\PROG\\SFBBS.INI");
}

// Whichever read of the profile fails, the report says so with the
// system's reason, as the run's stop, and nothing of what the profile
// seemed to lack.
TEST_F(CheckTest, AProfileWhoseReadingFailsEndsTheReportWithTheReason) {
  using vornakel::testing::DiskCall;
  int reads = 0;
  {
    // A run without faults counts the reads of the profile, which gives the loop below its range.
    vornakel::testing::FaultyDisk counting;
    ASSERT_EQ(check({}, counting), 0) << console_.out;
    reads = counting.calls(DiskCall::kRead, "SFBBS.INI");
  }
  // With no reads the loop would check nothing; with two or more, a failure after a successful
  // read is covered too.
  ASSERT_GE(reads, 2);
  for (int nth = 1; nth <= reads; ++nth) {
    // A new disk for each round, so that `nth` counts from the start of that run.
    vornakel::testing::FaultyDisk disk;
    disk.fail(DiskCall::kRead, "SFBBS.INI", nth, EIO);
    EXPECT_EQ(check({}, disk), 2) << nth << console_.out;
    EXPECT_EQ(line_starting("profile cannot be read: "),
              "profile cannot be read: " + tree_.path("prog/SFBBS.INI") +
                  ": Input/output error")
        << nth << console_.out;
    EXPECT_EQ(line_starting("ROOT_DIR1"), "") << nth;
    EXPECT_EQ(line_starting("FD_DIR"), "") << nth;
    EXPECT_EQ(line_starting("SFDOORS.DAT"), "") << nth;
    // setup_warnings() drops the profile's warnings once a read has failed, as a section may only
    // seem to be missing.
    EXPECT_EQ(line_starting("warning"), "") << nth;
    EXPECT_EQ(line_starting("result: "),
              "result: a run would stop: Could not open OR error processing "
              "C:\\PROG\\SFBBS.INI")
        << nth;
  }
}

}  // namespace
}  // namespace vornakel
