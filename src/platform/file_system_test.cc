#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_path.h"
#include "testing/temp_tree.h"

namespace vornakel::platform {
namespace {

using vornakel::testing::TempTree;

TEST(ParseDosPath, DrivesSeparatorsAndNames) {
  const struct {
    const char* path;
    char drive;
    bool rooted;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\FD\\LASTCALL.FD", 'C', true, {"FD", "LASTCALL.FD"}},
      {"c:/fd//x", 'C', true, {"fd", "x"}},
      {"C:NAME", 'C', false, {"NAME"}},
      {"C:", 'C', false, {}},
      {"\\SF\\A", '\0', true, {"SF", "A"}},
      {"SF/A\\B", '\0', false, {"SF", "A", "B"}},
      {"1:\\X", '\0', false, {"1:", "X"}},
      {"", '\0', false, {}},
  };
  for (const auto& c : cases) {
    const DosPath parsed = parse_dos_path(c.path);
    EXPECT_EQ(parsed.drive, c.drive) << c.path;
    EXPECT_EQ(parsed.rooted, c.rooted) << c.path;
    EXPECT_EQ(parsed.names, c.names) << c.path;
  }
}

class FileSystemTest : public ::testing::Test {
 protected:
  FileSystemTest() : fs_(env_, console_) {
    env_.set("VORNAKEL_DRIVE_C", tree_.path("c"));
    tree_.make_dir("c");
  }

  TempTree tree_;
  MapEnvironment env_;
  StringConsole console_;
  FileSystem fs_;
};

TEST_F(FileSystemTest, MixedCaseNamesAreFoundThroughTheDrive) {
  tree_.write("c/Fd/LastCall.fd", "x");
  EXPECT_EQ(fs_.find("C:\\FD\\LASTCALL.FD"), tree_.path("c/Fd/LastCall.fd"));
  EXPECT_EQ(fs_.find("c:/fd/lastcall.FD"), tree_.path("c/Fd/LastCall.fd"));
  // C:NAME is taken from the drive's root.
  tree_.write("c/Top.txt", "x");
  FileSystem fresh(env_, console_);
  EXPECT_EQ(fresh.find("C:TOP.TXT"), tree_.path("c/Top.txt"));
  EXPECT_EQ(fs_.find("C:\\FD\\MISSING"), std::nullopt);
  EXPECT_EQ(console_.err, "");
}

TEST_F(FileSystemTest, ExactMatchWinsOverOtherCases) {
  tree_.write("c/sf/SFDOORS.DAT", "exact");
  tree_.write("c/sf/sfdoors.dat", "lower");
  tree_.write("c/sf/SfDoors.Dat", "mixed");
  tree_.write("c/Dir/Name.x", "x");
  tree_.write("c/Dir/nAME.X", "x");
  EXPECT_EQ(fs_.find("C:\\sf\\SFDOORS.DAT"), tree_.path("c/sf/SFDOORS.DAT"));
  // Without an exact match, the first name in byte order wins ('N' < 'n').
  EXPECT_EQ(fs_.find("C:\\sf\\sfdoors.dat"), tree_.path("c/sf/sfdoors.dat"));
  EXPECT_EQ(fs_.find("C:\\SF\\SFDOORS.dat"), tree_.path("c/sf/SFDOORS.DAT"));
  EXPECT_EQ(fs_.find("C:\\DIR\\NAME.X"), tree_.path("c/Dir/Name.x"));
}

TEST_F(FileSystemTest, UnmappedDriveFailsWithOneHintPerDrive) {
  EXPECT_EQ(fs_.find("D:\\FD\\LASTCALL.FD"), std::nullopt);
  EXPECT_FALSE(fs_.open_for_reading("D:\\X").is_open());
  EXPECT_FALSE(fs_.create_exclusive("D:\\NEW").is_open());
  EXPECT_EQ(fs_.find("E:\\X"), std::nullopt);
  EXPECT_EQ(console_.err,
            "drive D: is not mapped: set VORNAKEL_DRIVE_D to the folder that "
            "holds drive D:\n"
            "drive E: is not mapped: set VORNAKEL_DRIVE_E to the folder that "
            "holds drive E:\n");
}

TEST_F(FileSystemTest, CreatedFilesAreNamedAsGiven) {
  tree_.make_dir("c/Prog");
  File created = fs_.create_exclusive("C:\\PROG\\VORNAKEL.LOG");
  ASSERT_TRUE(created.is_open());
  ASSERT_TRUE(created.write_all("line\r\n"));
  created.close();
  EXPECT_EQ(tree_.read("c/Prog/VORNAKEL.LOG"), "line\r\n");
  // A name that matches regardless of case is the file, so it is not
  // created a second time.
  EXPECT_FALSE(fs_.create_exclusive("C:\\PROG\\vornakel.log").is_open());
  EXPECT_EQ(fs_.name_for_create("C:\\PROG\\vornakel.log"),
            tree_.path("c/Prog/VORNAKEL.LOG"));
  // A missing folder on the way is not made.
  EXPECT_FALSE(fs_.create_exclusive("C:\\NOPE\\X.LOG").is_open());
}

TEST_F(FileSystemTest, HostPathsWithoutDriveAreFoundRegardlessOfCase) {
  tree_.write("c/Host/File.Txt", "x");
  std::string upper = tree_.path("c/HOST/FILE.TXT");
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  EXPECT_EQ(fs_.find(upper), tree_.path("c/Host/File.Txt"));
}

TEST_F(FileSystemTest, ADirectoryIsListedOnlyOnce) {
  tree_.write("c/Sf/A.DAT", "a");
  tree_.write("c/Sf/B.DAT", "b");
  ASSERT_TRUE(fs_.find("C:\\SF\\A.DAT"));
  ASSERT_TRUE(fs_.find("C:\\SF\\B.DAT"));
  ASSERT_TRUE(fs_.find("C:\\sf\\a.dat"));
  // The drive root (for "SF") and Sf itself (for "a.dat").
  EXPECT_EQ(fs_.directories_listed(), 2u);
  // Exact names need no listing at all.
  FileSystem fresh(env_, console_);
  ASSERT_TRUE(fresh.find("C:\\Sf\\A.DAT"));
  EXPECT_EQ(fresh.directories_listed(), 0u);
}

TEST_F(FileSystemTest, KnownPathsNeedNoListing) {
  tree_.write("c/Prog/Sub/SFBBS.INI", "x");
  fs_.add_known_path("C:\\PROG\\SUB\\", "C:\\Prog\\Sub\\");
  EXPECT_EQ(fs_.find("C:\\PROG\\SUB\\SFBBS.INI"),
            tree_.path("c/Prog/Sub/SFBBS.INI"));
  EXPECT_EQ(fs_.directories_listed(), 0u);
  // Paths that are more than another letter case of each other are ignored.
  FileSystem other(env_, console_);
  other.add_known_path("C:\\PROG\\OTHER\\", "C:\\Prog\\Sub\\");
  EXPECT_EQ(other.find("C:\\PROG\\OTHER\\SFBBS.INI"), std::nullopt);
  // ...and so are paths that do not exist.
  FileSystem missing(env_, console_);
  missing.add_known_path("C:\\PROG\\", "C:\\PROG\\");
  EXPECT_EQ(missing.find("C:\\PROG\\SUB\\SFBBS.INI"),
            tree_.path("c/Prog/Sub/SFBBS.INI"));
}

TEST_F(FileSystemTest, OnlyRegularFilesOpenForReadingAndUpdate) {
  tree_.make_dir("c/FD/LASTCALL.FD");
  EXPECT_FALSE(fs_.open_for_reading("C:\\FD\\LASTCALL.FD").is_open());
  EXPECT_FALSE(fs_.open_for_update("C:\\FD\\LASTCALL.FD").is_open());
  EXPECT_FALSE(fs_.open_for_append("C:\\FD\\LASTCALL.FD").is_open());
  tree_.write("c/FD/REAL.FD", "0123456789");
  File file = fs_.open_for_update("C:\\FD\\REAL.FD");
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(file.size(), 10u);
  ASSERT_TRUE(file.write_all_at("AB", 0));
  file.close();
  EXPECT_EQ(tree_.read("c/FD/REAL.FD"), "AB23456789");
}

}  // namespace
}  // namespace vornakel::platform
