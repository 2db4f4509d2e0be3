#include "platform/file_system.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "common/text.h"
#include "platform/dos_path.h"
#include "platform/new_file.h"
#include "testing/faulty_disk.h"
#include "testing/host_testing.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel::platform {
namespace {

using vornakel::testing::MapEnvironment;
using vornakel::testing::TempTree;

// The host path found, or nullopt when the lookup failed.
std::optional<std::string> found(FileSystem& fs, std::string_view path) {
  Result<std::string> host = fs.find(path);
  if (!host) return std::nullopt;
  return *host;
}
std::optional<std::string> found_for_create(FileSystem& fs,
                                            std::string_view path) {
  Result<std::string> host = fs.name_for_create(path);
  if (!host) return std::nullopt;
  return *host;
}
bool opened(const Result<File>& file) { return file && file->is_open(); }
// Creates `path` as the programs do: under the name name_for_create()
// gives, which is an existing entry's where one matches in any letter case,
// never over an entry; then tells the lookup of the new file.
Result<File> create(FileSystem& fs, std::string_view path) {
  const Result<std::string> host = fs.name_for_create(path);
  if (!host) return host.failure();
  Result<File> file = fs.disk().open(*host, OpenMode::kCreate);
  if (file) fs.note_created(path, *host);
  return file;
}

TEST(RandomNameSuffix, SixteenHexDigitsAnewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    const std::optional<std::string> suffix = random_name_suffix(host_disk());
    ASSERT_TRUE(suffix);
    ASSERT_EQ(suffix->size(), 16u);
    EXPECT_EQ(suffix->find_first_not_of("0123456789abcdef"), std::string::npos)
        << *suffix;
    seen.insert(*suffix);
  }
  EXPECT_EQ(seen.size(), 32u);
}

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

TEST(KeepWithinDrive, DotNamesAreReadAsDosReadsThem) {
  const struct {
    const char* path;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\..\\OUTSIDE", {"OUTSIDE"}},
      {"C:\\..\\..\\..\\ETC\\PASSWD", {"ETC", "PASSWD"}},
      {"C:\\SF\\..\\FD\\LASTCALL.FD", {"FD", "LASTCALL.FD"}},
      {"C:\\A\\B\\..\\..\\..\\FD", {"FD"}},
      {"C:\\SF\\.\\SFBBS.INI", {"SF", "SFBBS.INI"}},
      {"C:..\\X", {"X"}},
      {"C:\\..", {}},
      // Spellings that some hosts read as "." or "..".
      {"C:\\...\\X", {"X"}},
      {"C:\\SF\\.. \\X", {"X"}},
      {"C:\\SF\\. \\X", {"SF", "X"}},
      // Names that only hold dots are names.
      {"C:\\.HIDDEN\\..X\\A..", {".HIDDEN", "..X", "A.."}},
      {"C:\\ ..\\X", {" ..", "X"}},
  };
  for (const auto& c : cases) {
    DosPath parsed = parse_dos_path(c.path);
    keep_within_drive(parsed);
    EXPECT_EQ(parsed.names, c.names) << c.path;
    EXPECT_EQ(parsed.drive, 'C') << c.path;
  }
}

class FileSystemTest : public ::testing::Test {
 protected:
  FileSystemTest() : fs_(env_, host_disk()) {
    env_.set("VORNAKEL_DRIVE_C", tree_.path("c"));
    tree_.make_dir("c");
  }

  TempTree tree_;
  MapEnvironment env_;
  FileSystem fs_;
};

TEST_F(FileSystemTest, AReadAtAnOffsetLeavesThePositionAsItWas) {
  // The log's reader looks at a file's first bytes at an offset, then reads
  // on from where it stands.
  tree_.write("c/LOG", "abcdef");
  Result<File> file = host_disk().open(tree_.path("c/LOG"), OpenMode::kRead);
  ASSERT_TRUE(file);
  char bytes[3] = {};
  const auto count = [](const Result<std::size_t>& got) {
    return got ? *got : std::size_t{0};
  };
  ASSERT_EQ(count(file->read(bytes, 2)), 2u);
  ASSERT_EQ(count(file->read_at(bytes, 3, 3)), 3u);
  EXPECT_EQ(std::string(bytes, 3), "def");
  ASSERT_EQ(count(file->read(bytes, 3)), 3u);
  EXPECT_EQ(std::string(bytes, 3), "cde");
}

TEST_F(FileSystemTest, MixedCaseNamesAreFoundThroughTheDrive) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/Fd/LastCall.fd", "x");
  EXPECT_EQ(found(fs_, "C:\\FD\\LASTCALL.FD"), tree_.path("c/Fd/LastCall.fd"));
  EXPECT_EQ(found(fs_, "c:/fd/lastcall.FD"), tree_.path("c/Fd/LastCall.fd"));
  // C:NAME is taken from the drive's root.
  tree_.write("c/Top.txt", "x");
  FileSystem fresh(env_, host_disk());
  EXPECT_EQ(found(fresh, "C:TOP.TXT"), tree_.path("c/Top.txt"));
  EXPECT_EQ(found(fs_, "C:\\FD\\MISSING"), std::nullopt);
}

TEST_F(FileSystemTest, MessagesShowTheNameOnDiskOrAsGiven) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/Fd/LastCall.fd", "x");
  EXPECT_EQ(fs_.shown_path("C:\\FD\\LASTCALL.FD"),
            tree_.path("c/Fd/LastCall.fd"));
  EXPECT_EQ(fs_.shown_path("C:\\FD\\MISSING"), "C:\\FD\\MISSING");
  EXPECT_EQ(fs_.shown_path("D:\\X"), "D:\\X");
}

TEST_F(FileSystemTest, ExactMatchWinsOverOtherCases) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/sf/SFDOORS.DAT", "exact");
  tree_.write("c/sf/sfdoors.dat", "lower");
  tree_.write("c/sf/SfDoors.Dat", "mixed");
  tree_.write("c/Dir/Name.x", "x");
  tree_.write("c/Dir/nAME.X", "x");
  EXPECT_EQ(found(fs_, "C:\\sf\\SFDOORS.DAT"), tree_.path("c/sf/SFDOORS.DAT"));
  // Without an exact match, the first name in byte order wins ('N' < 'n').
  EXPECT_EQ(found(fs_, "C:\\sf\\sfdoors.dat"), tree_.path("c/sf/sfdoors.dat"));
  EXPECT_EQ(found(fs_, "C:\\SF\\SFDOORS.dat"), tree_.path("c/sf/SFDOORS.DAT"));
  EXPECT_EQ(found(fs_, "C:\\DIR\\NAME.X"), tree_.path("c/Dir/Name.x"));
}

TEST_F(FileSystemTest, UnmappedDriveFailsWithTheHintAsItsReason) {
  EXPECT_EQ(found(fs_, "D:\\FD\\LASTCALL.FD"), std::nullopt);
  EXPECT_FALSE(opened(fs_.open_for_reading("D:\\X")));
  EXPECT_FALSE(opened(create(fs_, "D:\\NEW")));
  Result<std::string> unmapped = fs_.find("E:\\X");
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.failure().kind, Failure::Kind::kUnmappedDrive);
  EXPECT_EQ(unmapped.failure().reason(),
            "drive E: is not mapped: set VORNAKEL_DRIVE_E to the folder that "
            "holds drive E:");
}

// What each failure of the host layer carries: the kind, the host path as
// it is on disk (the missing name as asked) and the system's reason.
TEST_F(FileSystemTest, FailuresSayWhereAndWhy) {
  tree_.write("c/Fd/LastCall.Fd", "x");
  tree_.make_dir("c/Fd/Dir.Fd");
  tree_.write("c/Fd/Locked.Fd", "x");
  // Without permission bits (Windows) the case of a file no one may open
  // is left out.
  const bool has_bits = !testing::permission_bits_missing();
  if (has_bits) testing::set_mode(tree_.path("c/Fd/Locked.Fd"), 0);
  const bool privileged = testing::is_superuser();  // may open any file
  const struct {
    const char* what;
    const char* path;
    bool ok;
    Failure::Kind kind;
    std::string host_path;
    int error_number;
  } cases[] = {
      {"found", "C:\\FD\\LASTCALL.FD", true, Failure::Kind::kHostError, "", 0},
      {"missing file", "C:\\FD\\NONE.FD", false, Failure::Kind::kHostError,
       tree_.path("c/Fd/NONE.FD"), ENOENT},
      {"missing folder", "C:\\NOPE\\LASTCALL.FD", false,
       Failure::Kind::kHostError, tree_.path("c/NOPE"), ENOENT},
      {"unmapped drive", "Q:\\FD\\LASTCALL.FD", false,
       Failure::Kind::kUnmappedDrive, "", 0},
      {"a directory", "C:\\FD\\DIR.FD", false, Failure::Kind::kHostError,
       tree_.path("c/Fd/Dir.Fd"), EISDIR},
      {"permission denied", "C:\\FD\\LOCKED.FD", privileged,
       Failure::Kind::kHostError, tree_.path("c/Fd/Locked.Fd"), EACCES},
  };
  for (const auto& c : cases) {
    if (!has_bits && std::string(c.what) == "permission denied") continue;
    Result<File> file = fs_.open_for_update(c.path);
    ASSERT_EQ(file.ok(), c.ok) << c.what;
    if (c.ok) continue;
    EXPECT_EQ(file.failure().kind, c.kind) << c.what;
    // Where the file system itself finds names in any case, a path is
    // given as asked, not as the folder spells it.
    if (testing::case_sensitive_names_missing()) {
      EXPECT_EQ(to_upper_ascii_copy(file.failure().host_path),
                to_upper_ascii_copy(c.host_path))
          << c.what;
    } else {
      EXPECT_EQ(file.failure().host_path, c.host_path) << c.what;
    }
    EXPECT_EQ(file.failure().error_number, c.error_number) << c.what;
  }
  const std::string told =
      fs_.open_for_update("C:\\FD\\NONE.FD").failure().describe();
  const std::string expected =
      tree_.path("c/Fd/NONE.FD") + ": No such file or directory";
  if (testing::case_sensitive_names_missing()) {
    EXPECT_EQ(to_upper_ascii_copy(told), to_upper_ascii_copy(expected));
  } else {
    EXPECT_EQ(told, expected);
  }
}

TEST_F(FileSystemTest, CreatedFilesAreNamedAsGiven) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.make_dir("c/Prog");
  Result<File> created = create(fs_, "C:\\PROG\\VORNAKEL.LOG");
  ASSERT_TRUE(opened(created));
  ASSERT_TRUE(created->write_all("line\r\n"));
  created->close();
  EXPECT_EQ(tree_.read("c/Prog/VORNAKEL.LOG"), "line\r\n");
  // A name that matches regardless of case is the file, so it is not
  // created a second time.
  EXPECT_FALSE(opened(create(fs_, "C:\\PROG\\vornakel.log")));
  EXPECT_EQ(found_for_create(fs_, "C:\\PROG\\vornakel.log"),
            tree_.path("c/Prog/VORNAKEL.LOG"));
  // A missing folder on the way is not made.
  EXPECT_FALSE(opened(create(fs_, "C:\\NOPE\\X.LOG")));
}

TEST_F(FileSystemTest, HostPathsWithoutDriveAreFoundRegardlessOfCase) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/Host/File.Txt", "x");
  std::string upper = tree_.path("c/HOST/FILE.TXT");
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  EXPECT_EQ(found(fs_, upper), tree_.path("c/Host/File.Txt"));
}

TEST_F(FileSystemTest, ADirectoryIsListedOnlyOnce) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/Sf/A.DAT", "a");
  tree_.write("c/Sf/B.DAT", "b");
  ASSERT_TRUE(fs_.find("C:\\SF\\A.DAT"));
  ASSERT_TRUE(fs_.find("C:\\SF\\B.DAT"));
  ASSERT_TRUE(fs_.find("C:\\sf\\a.dat"));
  // The drive root (for "SF") and Sf itself (for "a.dat").
  EXPECT_EQ(fs_.directories_listed(), 2u);
  // Exact names need no listing at all.
  FileSystem fresh(env_, host_disk());
  ASSERT_TRUE(fresh.find("C:\\Sf\\A.DAT"));
  EXPECT_EQ(fresh.directories_listed(), 0u);
}

// A name in another letter case needs its folder's listing; a folder that
// cannot be listed leaves it unknown whether the name is there, and that is
// told, unless the folder itself is gone.
TEST_F(FileSystemTest, AListingThatFailsIsToldUnlessTheFolderIsGone) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/Fd/LastCall.Fd", "x");
  const std::string folder = tree_.path("c/Fd");
  const struct {
    int error;
    std::string host_path;  // of the failure told
  } cases[] = {
      {EACCES, folder},
      {EIO, folder},
      {ENOENT, tree_.path("c/Fd/LASTCALL.FD")},  // a miss, as for a new name
  };
  for (const auto& c : cases) {
    testing::FaultyDisk disk(host_disk());
    disk.fail(testing::DiskCall::kList, folder, 1, c.error);
    FileSystem fs(env_, disk);
    for (int lookup = 0; lookup < 2; ++lookup) {
      const Result<File> file = fs.open_for_reading("C:\\FD\\LASTCALL.FD");
      ASSERT_FALSE(file) << c.error;
      EXPECT_EQ(file.failure().host_path, c.host_path) << c.error;
      EXPECT_EQ(file.failure().error_number, c.error) << c.error;
    }
    // Listed once, as any folder: the failure is kept for the run.
    EXPECT_EQ(disk.calls(testing::DiskCall::kList, folder), 1) << c.error;
  }
  // Without the fault the same lookup finds the file.
  testing::FaultyDisk disk(host_disk());
  FileSystem fs(env_, disk);
  EXPECT_EQ(found(fs, "C:\\FD\\LASTCALL.FD"), tree_.path("c/Fd/LastCall.Fd"));
}

TEST_F(FileSystemTest, KnownPathsNeedNoListing) {
  if (const auto missing = testing::case_sensitive_names_missing()) {
    GTEST_SKIP() << *missing;
  }
  tree_.write("c/Prog/Sub/SFBBS.INI", "x");
  fs_.add_known_path("C:\\PROG\\SUB\\", "C:\\Prog\\Sub\\");
  EXPECT_EQ(found(fs_, "C:\\PROG\\SUB\\SFBBS.INI"),
            tree_.path("c/Prog/Sub/SFBBS.INI"));
  EXPECT_EQ(fs_.directories_listed(), 0u);
  // Paths that are more than another letter case of each other are ignored.
  FileSystem other(env_, host_disk());
  other.add_known_path("C:\\PROG\\OTHER\\", "C:\\Prog\\Sub\\");
  EXPECT_EQ(found(other, "C:\\PROG\\OTHER\\SFBBS.INI"), std::nullopt);
  // ...and so are paths that do not exist.
  FileSystem missing(env_, host_disk());
  missing.add_known_path("C:\\PROG\\", "C:\\PROG\\");
  EXPECT_EQ(found(missing, "C:\\PROG\\SUB\\SFBBS.INI"),
            tree_.path("c/Prog/Sub/SFBBS.INI"));
}

// A DOS path never leaves its drive's folder, however many ".." it holds,
// for every way of finding, opening and creating; a host path is the
// host's.
TEST_F(FileSystemTest, DotDotStopsAtTheDrivesRoot) {
  tree_.write("c/FD/LASTCALL.FD", "inside");
  tree_.write("outside/LASTCALL.FD", "outside");
  tree_.make_dir("c/OUTSIDE");
  tree_.make_dir("c/SF");
  const std::string c = tree_.path("c");
  const struct {
    const char* path;
    std::optional<std::string> found;
  } cases[] = {
      {"C:\\..\\FD\\LASTCALL.FD", tree_.path("c/FD/LASTCALL.FD")},
      {"C:\\SF\\..\\..\\..\\FD\\LASTCALL.FD", tree_.path("c/FD/LASTCALL.FD")},
      {"C:..\\FD\\LASTCALL.FD", tree_.path("c/FD/LASTCALL.FD")},
      {"C:\\...\\FD\\LASTCALL.FD", tree_.path("c/FD/LASTCALL.FD")},
      {"C:\\..\\OUTSIDE\\LASTCALL.FD", std::nullopt},
      {"C:\\..", c},
  };
  for (const auto& cs : cases) {
    FileSystem fs(env_, host_disk());
    EXPECT_EQ(found(fs, cs.path), cs.found) << cs.path;
    EXPECT_EQ(fs.shown_path(cs.path),
              cs.found ? *cs.found : std::string(cs.path))
        << cs.path;
  }
  Result<File> read = fs_.open_for_reading("C:\\..\\..\\FD\\LASTCALL.FD");
  ASSERT_TRUE(opened(read));
  char byte = 0;
  ASSERT_EQ(read->read(&byte, 1).ok(), true);
  EXPECT_EQ(byte, 'i');
  EXPECT_FALSE(opened(fs_.open_for_update("C:\\..\\OUTSIDE\\LASTCALL.FD")));
  EXPECT_FALSE(opened(fs_.open_for_append("C:\\..\\OUTSIDE\\LASTCALL.FD")));
  EXPECT_EQ(found_for_create(fs_, "C:\\..\\OUTSIDE\\NEW.LOG"),
            tree_.path("c/OUTSIDE/NEW.LOG"));
  EXPECT_EQ(fs_.parent_of("C:\\SF\\..\\..\\NEW.LOG").ok(), true);
  EXPECT_EQ(*fs_.parent_of("C:\\SF\\..\\..\\NEW.LOG"), c);
  Result<File> made = create(fs_, "C:\\..\\OUTSIDE\\MADE.LOG");
  ASSERT_TRUE(opened(made));
  made->close();
  EXPECT_TRUE(tree_.exists("c/OUTSIDE/MADE.LOG"));
  EXPECT_FALSE(tree_.exists("outside/MADE.LOG"));

  // Rooted without a drive, on the program's drive: a DOS path too.
  FileSystem rooted(env_, host_disk());
  rooted.set_program_folder(tree_.path("c/SF"));
  EXPECT_EQ(found(rooted, "\\..\\FD\\LASTCALL.FD"),
            tree_.path("c/FD/LASTCALL.FD"));
  // A host path climbs as the host says (on Windows a path with a drive
  // letter is a DOS path, and its ".." stops at the root as above).
  if (c.front() == '/') {
    EXPECT_EQ(found(fs_, c + "/../outside/LASTCALL.FD"),
              c + "/../outside/LASTCALL.FD");
  }
}

TEST_F(FileSystemTest, OnlyRegularFilesOpenForReadingAndUpdate) {
  tree_.make_dir("c/FD/LASTCALL.FD");
  EXPECT_FALSE(opened(fs_.open_for_reading("C:\\FD\\LASTCALL.FD")));
  EXPECT_FALSE(opened(fs_.open_for_update("C:\\FD\\LASTCALL.FD")));
  EXPECT_FALSE(opened(fs_.open_for_append("C:\\FD\\LASTCALL.FD")));
  tree_.write("c/FD/REAL.FD", "0123456789");
  Result<File> file = fs_.open_for_update("C:\\FD\\REAL.FD");
  ASSERT_TRUE(opened(file));
  EXPECT_EQ(file->size(), 10u);
  ASSERT_TRUE(file->write_all("AB", 0));
  file->close();
  EXPECT_EQ(tree_.read("c/FD/REAL.FD"), "AB23456789");
}

}  // namespace
}  // namespace vornakel::platform
