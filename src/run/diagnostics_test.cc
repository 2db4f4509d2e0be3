/*
 * Pins down the wording of the warnings made from a door file, from the environment and from a
 * setup profile. The door tests hand a hand-built DoorCaller straight to door_file_warnings, so no
 * door file is needed on disk; the setup tests write a profile into a temporary tree and open it
 * again before they call setup_warnings. Both fixtures build a ShownPath in their constructor, and
 * expected texts therefore begin with kDoor or a path of the tree. The line-count loop looks at
 * prefixes only, while the other comparisons take in a whole message, so a changed word in one
 * must be changed here too.
 */
#include "run/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

// The door file's name in the messages: a path that names no entry is shown
// as given.
constexpr const char* kDoor = "/nowhere/SFDOORS.DAT";

class DoorWarnings : public ::testing::Test {
 protected:
  DoorWarnings() : fs_(env_, platform::host_disk()), door_(fs_, kDoor) {}

  // `node` is the node of the run, not the one in the file. Both default to 1, so a test that
  // leaves them alone gets no warning about another node.
  std::vector<std::string> warnings(const DoorCaller& caller,
                                    std::int16_t node = 1) {
    return door_file_warnings(caller, door_, node);
  }

  // Only `lines` has to be given: the other defaults describe a file for node 1 with a number
  // first and a name second, so with 32 lines nothing is left to warn about. The count is just a
  // number here and is not checked against the two texts.
  static DoorCaller caller(std::size_t lines, std::uint16_t node = 1,
                           std::string first = "12",
                           std::string second = "JANE DOE") {
    DoorCaller door;
    door.lines = lines;
    door.record.node = node;
    door.first_line = std::move(first);
    door.second_line = std::move(second);
    return door;
  }

  // Members are built in the order they are declared: fs_ is given env_ and door_ is given fs_, so
  // this order must stay.
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
  ShownPath door_;
};

TEST_F(DoorWarnings, LineCountsAndTheNodeLine) {
  // Ends before the number, so one prefix fits each line count in the table.
  const std::string short_of = std::string(kDoor) + " holds ";
  const std::string other_node =
      std::string(kDoor) + " is for node 3 (line 24)";
  const struct {
    std::size_t lines;
    bool is_short;
    bool names_other_node;
  } cases[] = {
      // A node is only known once line 24 was read.
      {23, true, false},
      {24, true, true},
      {31, true, true},
      {32, false, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = warnings(caller(c.lines, 3), 1);
    bool is_short = false;
    bool names_other_node = false;
    for (const std::string& line : got) {
      // rfind from position 0 can match only at the start, which makes it a starts-with test.
      // Or-ing over the lines leaves their order open.
      is_short |= line.rfind(short_of, 0) == 0;
      names_other_node |= line.rfind(other_node, 0) == 0;
    }
    EXPECT_EQ(is_short, c.is_short) << c.lines;
    EXPECT_EQ(names_other_node, c.names_other_node) << c.lines;
  }
  // Nothing at all may be reported for a full file of the right node; the loop above would let an
  // unrelated warning pass.
  EXPECT_TRUE(warnings(caller(32, 1), 1).empty());
}

TEST_F(DoorWarnings, ANulByteThatEndsTheFileIsNamed) {
  DoorCaller cut = caller(15);
  // The NUL is on the line after the 15 that were read. Below, the same count without nul_line
  // must give the other wording, so the cause is told from this field and not from the count.
  cut.nul_line = 16;
  EXPECT_EQ(warnings(cut),
            std::vector<std::string>{
                std::string(kDoor) +
                " holds 15 lines, a door file has 32: a NUL byte on line 16 "
                "ends it, and the fields of the lines after it are left "
                "empty"});
  EXPECT_EQ(warnings(caller(15)),
            std::vector<std::string>{
                std::string(kDoor) +
                " holds 15 lines, a door file has 32: the fields of the "
                "missing lines are left empty"});
}

TEST_F(DoorWarnings, ShapesOfOtherFormats) {
  const std::string tail =
      ": Spitfire writes SFDOORS.DAT (32 lines, the user number first, then "
      "the name) for each call; the record is written from this file as it "
      "was read";
  const struct {
    DoorCaller door;
    std::string shape;  // empty: an SFDOORS.DAT as far as can be told
  } cases[] = {
      {caller(32, 1, "COM1:", "28800"),
       "looks like a DOOR.SYS (line 1 is the serial port \"COM1:\")"},
      {caller(32, 1, "com0", "28800"),
       "looks like a DOOR.SYS (line 1 is the serial port \"com0\")"},
      {caller(13, 1, "MY BBS", "SYSOP"),
       "looks like a DORINFO1.DEF (13 lines, line 1 \"MY BBS\" where the "
       "user number belongs)"},
      {caller(32, 1, "JANE\x1b[2J", "DOE"),
       "is not an SFDOORS.DAT: line 1 is \"JANE\\x1B[2J\", where the user "
       "number belongs"},
      {caller(32, 1, "12", "28800"),
       "is not an SFDOORS.DAT: line 2 is the number \"28800\", where the "
       "caller's name belongs"},
      // A user number may carry blanks and a sign; a name may hold digits.
      {caller(32, 1, "  +12", "R2D2"), ""},
      {caller(32, 1, "12", "JANE DOE"), ""},
      // COM and a letter, or COM alone, is no port.
      {caller(32, 1, "COMX", "JANE"),
       "is not an SFDOORS.DAT: line 1 is \"COMX\", where the user number "
       "belongs"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = warnings(c.door);
    if (c.shape.empty()) {
      // Rows without a shape all have 32 lines and node 1, so no other warning may turn up either.
      EXPECT_TRUE(got.empty()) << c.door.first_line;
    } else {
      // Has to stop the test on failure, because got[0] of an empty vector is undefined behaviour.
      ASSERT_FALSE(got.empty()) << c.door.first_line;
      // Only the first warning is compared: the shape must come before anything else a row draws,
      // such as a remark on the count of the 13-line file.
      EXPECT_EQ(got[0], std::string(kDoor) + " " + c.shape + tail);
    }
  }
}

TEST(EnvironmentWarnings, OnlyRelativeDriveFolders) {
  // A folder of the tree is a full path on every host.
  vornakel::testing::TempTree tree;
  // One variable of each kind: a full path, a relative one and an empty one. Only D may be
  // reported, so an empty value does not count as a relative folder.
  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", tree.root()},
                               {"VORNAKEL_DRIVE_D", "bbs/d"},
                               {"VORNAKEL_DRIVE_E", ""}});
  EXPECT_EQ(environment_warnings(env),
            std::vector<std::string>{
                "VORNAKEL_DRIVE_D=bbs/d is a relative folder, found from "
                "whatever folder vornakel is started in: give the full path"});
}

class SetupWarnings : public ::testing::Test {
 protected:
  // fs_ serves only to show the profile's path here; warnings() makes a file system of its own
  // once drive C: is mapped.
  SetupWarnings()
      : fs_(env_, platform::host_disk()), name_(fs_, tree_.path("SFBBS.INI")) {}

  // `drive_c` maps drive C: to a folder that holds the program's, or to
  // another one.
  std::vector<std::string> warnings(const std::vector<std::string>& lines,
                                    bool program_on_c = true) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    tree_.write("SFBBS.INI", text);
    // Both folders are made on each call, so the program folder exists whichever one is picked
    // below. Only c/SF lies under the folder mapped to C:.
    tree_.make_dir("c/SF");
    tree_.make_dir("elsewhere");
    env_.set("VORNAKEL_DRIVE_C", tree_.path("c"));
    platform::FileSystem fs(env_, platform::host_disk());
    fs.set_program_folder(tree_.path(program_on_c ? "c/SF" : "elsewhere"));
    Profile profile = Profile::open(tree_.path("SFBBS.INI"), fs);
    // The switches are the default ones and the list is empty, so what varies between calls is the
    // profile's text and the program's folder.
    return setup_warnings(profile, name_, Switches(), {}, fs);
  }

  // Must stay ahead of name_, whose path is taken from the tree while the fixture is being built.
  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
  ShownPath name_;
};

TEST_F(SetupWarnings, EachSlipOnce) {
  const std::string ini = tree_.path("SFBBS.INI");
  // Neighbouring rows differ in one thing. With ROOT_DIR1=\SF and the program under the folder
  // mapped to C:, nothing is reported; the same lines with the program in `elsewhere` bring the
  // warning about the missing drive.
  const struct {
    std::vector<std::string> lines;
    bool program_on_c;
    std::vector<std::string> expected;
  } cases[] = {
      {{"[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"},
       true,
       {}},
      {{"[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]", "fd_dir=C:\\FD"},
       true,
       {ini + " has fd_dir= in [VORN_AKEL] but not FD_DIR=: keys must match "
              "in letter case"}},
      // A section in another case that stops the run is left to the stop.
      {{"[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[vorn_akel]", "FD_DIR=C:\\FD"},
       true,
       {}},
      {{"[node_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"},
       true,
       {ini + " has [node_1] but not [NODE_1]: section names must match in "
              "letter case"}},
      {{"[NODE_1]", "ROOT_DIR1=\\SF", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"},
       true,
       {}},
      {{"[NODE_1]", "ROOT_DIR1=\\SF", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"},
       false,
       {"ROOT_DIR1 in [NODE_1] of " + ini +
        " is \\SF, which names no drive, and no VORNAKEL_DRIVE_ variable maps "
        "a folder that holds the program: it is taken as a path of this "
        "host; write the drive (C:\\SF) or map the drive"}},
      // A host path is never taken for a DOS one.
      {{"[NODE_1]", "ROOT_DIR1=/srv/sf", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"},
       false,
       {}},
  };
  for (const auto& c : cases) {
    // The whole list is compared, so a slip reported twice fails as surely as one not reported.
    EXPECT_EQ(warnings(c.lines, c.program_on_c), c.expected) << c.lines[0];
  }
}

TEST_F(SetupWarnings, AByteOrderMarkIsNamed) {
  const std::vector<std::string> got =
      warnings({"\xEF\xBB\xBF[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]",
                "FD_DIR=C:\\FD"});
  ASSERT_FALSE(got.empty());
  // Later warnings are left open, since the mark also hides [NODE_1] on that line and may bring
  // more of them.
  EXPECT_EQ(got[0], tree_.path("SFBBS.INI") +
                        " starts with a UTF-8 byte-order mark, so a section "
                        "on its first line is not found: save it without one "
                        "(as plain DOS text)");
}

}  // namespace
}  // namespace vornakel
