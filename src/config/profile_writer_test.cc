#include "config/profile_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/profile.h"
#include "platform/replace_file.h"
#include "testing/faulty_disk.h"
#include "testing/host_testing.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using vornakel::testing::DiskCall;
using vornakel::testing::FaultyDisk;
using vornakel::testing::OtherLockHolder;
using vornakel::testing::permission_bits_missing;
using vornakel::testing::set_mode;
using vornakel::testing::TempTree;
namespace stdfs = std::filesystem;

class ProfileWriterTest : public ::testing::Test {
 protected:
  ProfileWriterTest() : fs_(env_, platform::host_disk()) {
    env_.set("VORNAKEL_DRIVE_C", tree_.path("c"));
    tree_.make_dir("c");
  }

  // The names in a folder of the tree, sorted.
  std::vector<std::string> names_in(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(tree_.path(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  unsigned mode_of(const std::string& relative) const {
    return testing::mode_of(tree_.path(relative));
  }

  TempTree tree_;
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
};

// --- set_profile_entry: the content ---------------------------------------

TEST_F(ProfileWriterTest, RewriteIsByteExact) {
  const struct {
    const char* what;
    std::optional<std::string> before;  // nullopt: no file
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"a new file has three lines", std::nullopt, "S", "K", "V",
       "\r\n[S]\r\nK=V\r\n"},
      {"an existing empty file gets the section", "", "S", "K", "V",
       "\r\n[S]\r\nK=V\r\n"},
      {"absent key goes before the empty line ending the section",
       "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", "S", "K", "V",
       "[S]\r\nA=1\r\nK=V\r\n\r\n[T]\r\nB=2\r\n"},
      {"absent key in a section ending at the end of the file",
       "[T]\r\nB=2\r\n\r\n[S]\r\nA=1\r\n", "S", "K", "V",
       "[T]\r\nB=2\r\n\r\n[S]\r\nA=1\r\nK=V\r\n"},
      {"present key: first line replaced, later duplicate kept",
       "[S]\r\nK=1\r\nX=2\r\nK=3\r\n\r\n", "S", "K", "V",
       "[S]\r\nK=V\r\nX=2\r\nK=3\r\n\r\n"},
      {"absent section is appended", "[T]\r\nB=2\r\n", "S", "K", "V",
       "[T]\r\nB=2\r\n\r\n[S]\r\nK=V\r\n"},
      {"NAME replaces a NAMES line that comes first",
       "[S]\r\nNAMES=1\r\nNAME=2\r\n", "S", "NAME", "V",
       "[S]\r\nNAME=V\r\nNAME=2\r\n"},
      {"NAMES does not match a NAME line", "[S]\r\nNAME=1\r\n", "S", "NAMES",
       "V", "[S]\r\nNAME=1\r\nNAMES=V\r\n"},
      {"last line without a line break is kept", "[S]\r\nA=1", "S", "K", "V",
       "[S]\r\nA=1\r\nK=V\r\n"},
      {"last line without a line break, section appended", "[T]\r\nB=2", "S",
       "K", "V", "[T]\r\nB=2\r\n\r\n[S]\r\nK=V\r\n"},
      {"everything after a Ctrl-Z is dropped",
       "[S]\r\nA=1\r\n\x1a[T]\r\nB=2\r\n", "S", "K", "V",
       "[S]\r\nA=1\r\nK=V\r\n"},
      {"Ctrl-Z inside a line ends it",
       "[S]\r\nA=1\x1a"
       "B=2\r\n",
       "S", "K", "V", "[S]\r\nA=1\r\nK=V\r\n"},
      {"Ctrl-Z hides the section behind it", "[T]\r\n\x1a\r\n[S]\r\nK=1\r\n",
       "S", "K", "V", "[T]\r\n\r\n[S]\r\nK=V\r\n"},
      {"header on the last line", "[T]\r\nB=2\r\n[S]\r\n", "S", "K", "V",
       "[T]\r\nB=2\r\n[S]\r\nK=V\r\n"},
      {"header on the last line without a line break", "[T]\r\n\r\n[S]", "S",
       "K", "V", "[T]\r\n\r\n[S]\r\nK=V\r\n"},
      {"LF-only lines end in CR LF afterwards", "[S]\nA=1\n\n[T]\nB=2\n", "S",
       "A", "V", "[S]\r\nA=V\r\n\r\n[T]\r\nB=2\r\n"},
      {"a CR inside a line stays", "[S]\r\nA=1\r2\r\n", "S", "K", "V",
       "[S]\r\nA=1\r2\r\nK=V\r\n"},
      {"a key line without = is passed over", "[S]\r\nK\r\n\r\n", "S", "K", "V",
       "[S]\r\nK\r\nK=V\r\n\r\n"},
      {"only the first of two sections", "[S]\r\nA=1\r\n\r\n[S]\r\nK=2\r\n",
       "S", "K", "V", "[S]\r\nA=1\r\nK=V\r\n\r\n[S]\r\nK=2\r\n"},
      {"a line of blanks does not end the section", "[S]\r\n  \r\nK=1\r\n", "S",
       "K", "V", "[S]\r\n  \r\nK=V\r\n"},
      {"header with a trailing blank is another section", "[S] \r\nK=1\r\n",
       "S", "K", "V", "[S] \r\nK=1\r\n\r\n[S]\r\nK=V\r\n"},
      {"header in other letter case is another section", "[s]\r\nK=1\r\n", "S",
       "K", "V", "[s]\r\nK=1\r\n\r\n[S]\r\nK=V\r\n"},
      {"an empty value is written as KEY=", "[S]\r\nK=1\r\n", "S", "K", "",
       "[S]\r\nK=\r\n"},
      {"a value with blanks stays as given", "[S]\r\nK=1\r\n", "S", "K",
       " A  B ", "[S]\r\nK= A  B \r\n"},
      {"lines before the section are copied", "X\r\n=\r\n\r\n[S]\r\n", "S", "K",
       "V", "X\r\n=\r\n\r\n[S]\r\nK=V\r\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = "c/CASE" + std::to_string(++n);
    tree_.make_dir(dir);
    if (c.before) tree_.write(dir + "/SFBBS.INI", *c.before);
    const std::string path = "C:\\CASE" + std::to_string(n) + "\\SFBBS.INI";
    EXPECT_TRUE(set_profile_entry(c.section, c.key, c.value, path, fs_))
        << c.what;
    EXPECT_EQ(tree_.read(dir + "/SFBBS.INI"), c.after) << c.what;
    // Beside it only the writers' lock file, which stays.
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{".SFBBS.INI.lock", "SFBBS.INI"}))
        << c.what;
  }
}

TEST_F(ProfileWriterTest, LinesOfAnyLengthAreCopiedWhole) {
  // Longer than the reader keeps of a line, and than one piece of output.
  auto long_line = [](char fill, std::size_t length) {
    std::string line(length, fill);
    line[length / 2] = '=';
    return line;
  };
  const std::string before_section = long_line('a', 200 * 1024 + 7);
  const std::string in_section = long_line('b', 64 * 1024 + 1);
  const std::string after_entry = long_line('c', std::size_t{300} * 1024);
  // Before the section, inside it before the entry, and after the entry;
  // the last line gains its line break.
  std::string before = before_section + "\r\n[S]\r\n" + in_section +
                       "\nK=1\r\n" + after_entry + "\r\nZ=1\r\n" + after_entry;
  std::string after = before_section + "\r\n[S]\r\n" + in_section +
                      "\r\nK=V\r\n" + after_entry + "\r\nZ=1\r\n" +
                      after_entry + "\r\n";
  tree_.write("c/SFBBS.INI", before);
  ASSERT_TRUE(set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs_));
  EXPECT_TRUE(tree_.read("c/SFBBS.INI") == after);

  // A long line that begins with the key is its entry.
  const std::string long_entry = "K" + long_line('d', std::size_t{100} * 1024);
  tree_.write("c/SFBBS.INI", "[S]\r\n" + long_entry + "\r\n" + after_entry);
  ASSERT_TRUE(set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs_));
  EXPECT_TRUE(tree_.read("c/SFBBS.INI") ==
              "[S]\r\nK=V\r\n" + after_entry + "\r\n");
}

// The reasons an entry is refused for, as the sysop reads them.
constexpr char kEmptyKey[] = "the key is empty";
constexpr char kLineBreak[] =
    "the section, key or value holds CR, LF or Ctrl-Z";
constexpr char kHoldsEquals[] = "the value holds =";
constexpr char kTooLong[] =
    "the value is longer than the 65536 bytes a lookup gives";

// Entries that would not read back as written, and why.
struct RefusedEntry {
  std::string section;
  std::string key;
  std::string value;
  const char* why;
};
std::vector<RefusedEntry> refused_entries() {
  return {
      {"S", "", "V", kEmptyKey},
      {"S", "", "A=B", kEmptyKey},
      {"S", "K", "A\nB", kLineBreak},
      {"S", "K", "A\rB", kLineBreak},
      {"S", "K", "A\x1a", kLineBreak},
      {"S", "K\n", "V", kLineBreak},
      {"S\r\n[T]", "K", "V", kLineBreak},
      {"S\x1a", "K", "V", kLineBreak},
      {"S", "K", "A=\nB", kLineBreak},
      // A lookup gives the text after the line's last "=".
      {"S", "K", "Where 1+1=2 always", kHoldsEquals},
      {"S", "K", "=", kHoldsEquals},
      {"S", "K", "A=", kHoldsEquals},
      {"S", "K", "=A", kHoldsEquals},
      // A lookup gives at most 65536 bytes of a value.
      {"S", "K", std::string(65537, 'v'), kTooLong},
      {"S", "K", std::string(100000, 'v'), kTooLong},
      {"S", "K", std::string(100000, '='), kHoldsEquals},
  };
}

TEST(EntryRefusal, TellsWhyAnEntryWouldNotReadBack) {
  for (const RefusedEntry& c : refused_entries()) {
    EXPECT_EQ(refusal_of_entry(c.section, c.key, c.value), c.why)
        << c.key << " " << c.value.substr(0, 40);
  }
  const struct {
    std::string section;
    std::string key;
    std::string value;
  } written[] = {
      {"S", "K", ""},
      {"S", "K", " A  B "},
      {"S", "K", std::string(65536, 'v')},
      // "=" in the key or the section reads back: the line's last "=" is
      // still the one before the value.
      {"S", "K=X", "V"},
      {"A=B", "K", "V"},
      {"S", "K", "\x7f\x80\xff\t"},
  };
  for (const auto& c : written) {
    EXPECT_EQ(refusal_of_entry(c.section, c.key, c.value), std::nullopt)
        << c.key << " " << c.value.substr(0, 40);
  }
}

TEST_F(ProfileWriterTest, RefusesEntriesThatWouldNotReadBack) {
  const std::string before = "[S]\r\nK=1\r\n";
  tree_.write("c/SFBBS.INI", before);
  for (const RefusedEntry& c : refused_entries()) {
    const Status refused =
        set_profile_entry(c.section, c.key, c.value, "C:\\SFBBS.INI", fs_);
    ASSERT_FALSE(refused.ok()) << c.key << c.value.substr(0, 40);
    EXPECT_EQ(refused.failure().reason(), c.why)
        << c.key << c.value.substr(0, 40);
    EXPECT_FALSE(
        set_profile_entry(c.section, c.key, c.value, "C:\\NEW.INI", fs_));
  }
  EXPECT_EQ(tree_.read("c/SFBBS.INI"), before);
  EXPECT_EQ(names_in("c"), std::vector<std::string>{"SFBBS.INI"});
}

TEST_F(ProfileWriterTest, AValueOfTheLongestLookupReadsBackWhole) {
  const std::string value(kLongestProfileValue, 'v');
  tree_.write("c/SFBBS.INI", "[S]\r\nK=1\r\n\r\n[T]\r\nA=2\r\n");
  ASSERT_TRUE(set_profile_entry("S", "K", value, "C:\\SFBBS.INI", fs_));
  EXPECT_TRUE(tree_.read("c/SFBBS.INI") ==
              "[S]\r\nK=" + value + "\r\n\r\n[T]\r\nA=2\r\n");
  Profile profile = Profile::open("C:\\SFBBS.INI", fs_);
  const std::optional<std::string> read =
      get_profile_string(profile, {"S", "K"}, "", kLongestProfileValue);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), kLongestProfileValue);
  EXPECT_TRUE(*read == value);
}

// --- set_profile_entry: the file ------------------------------------------

TEST_F(ProfileWriterTest, FindsAndCreatesFilesThroughTheDrive) {
  tree_.write("c/Sf/SfBbs.Ini", "[S]\r\nK=1\r\n");
  EXPECT_TRUE(set_profile_entry("S", "K", "2", "c:\\sf\\SFBBS.INI", fs_));
  EXPECT_EQ(tree_.read("c/Sf/SfBbs.Ini"), "[S]\r\nK=2\r\n");
  EXPECT_EQ(names_in("c/Sf"),
            (std::vector<std::string>{".SfBbs.Ini.lock", "SfBbs.Ini"}));

  // A new file takes its name as given, in the folder found regardless of
  // case; a second write finds it again.
  EXPECT_TRUE(set_profile_entry("S", "K", "1", "C:\\SF\\New.Ini", fs_));
  EXPECT_TRUE(set_profile_entry("S", "J", "2", "C:\\SF\\NEW.INI", fs_));
  EXPECT_EQ(tree_.read("c/Sf/New.Ini"), "\r\n[S]\r\nK=1\r\nJ=2\r\n");
  EXPECT_EQ(names_in("c/Sf"),
            (std::vector<std::string>{".New.Ini.lock", ".SfBbs.Ini.lock",
                                      "New.Ini", "SfBbs.Ini"}));
}

TEST_F(ProfileWriterTest, NothingIsCreatedWithoutAFolderOrADrive) {
  const Status no_folder =
      set_profile_entry("S", "K", "V", "C:\\NOWHERE\\SFBBS.INI", fs_);
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.failure().reason(),
            "there is no such file and its folder does not exist");
  const Status no_drive =
      set_profile_entry("S", "K", "V", "D:\\SFBBS.INI", fs_);
  ASSERT_FALSE(no_drive.ok());
  EXPECT_EQ(no_drive.failure().kind, Failure::Kind::kUnmappedDrive);
  EXPECT_NE(no_drive.failure().reason().find("VORNAKEL_DRIVE_D"),
            std::string::npos);
  EXPECT_TRUE(names_in("c").empty());
}

// What Windows editors save: a UTF-8 mark that hides the section would
// get a second header of its name, and UTF-16 lines of another encoding;
// both are refused and left as they are. A mark that hides nothing stays.
TEST_F(ProfileWriterTest, EditorEncodingsAreKeptOrRefused) {
  using namespace std::string_literals;
  const std::string host = tree_.path("c/SFBBS.INI");
  const std::string hidden =
      host +
      " starts with a UTF-8 byte-order mark, which hides the [S] on its "
      "first line, so a second one would be added: save it without the mark "
      "(as plain DOS text), then set again; the file is left as it was";
  const std::string utf16 =
      host +
      " is UTF-16 text (what Notepad saves as \"Unicode\"), in which no "
      "section or key is found: save it as plain DOS text (ANSI in Notepad's "
      "Save As); the file is left as it was";
  const struct {
    const char* what;
    std::string before;
    std::string after;  // empty: refused with `why`, the file unchanged
    std::string why;
  } cases[] = {
      {"the mark hides the section", "\xEF\xBB\xBF[S]\r\nK=1\r\n"s, "", hidden},
      {"the mark hides the section, LF only", "\xEF\xBB\xBF[S]\nA=1\n"s, "",
       hidden},
      {"the mark hides another section", "\xEF\xBB\xBF[T]\r\nA=1\r\n"s,
       "\xEF\xBB\xBF[T]\r\nA=1\r\n\r\n[S]\r\nK=V\r\n"s, ""},
      {"the section is found later", "\xEF\xBB\xBF[S]\r\n\r\n[S]\r\nK=1\r\n"s,
       "\xEF\xBB\xBF[S]\r\n\r\n[S]\r\nK=V\r\n"s, ""},
      {"the mark before an entry", "\xEF\xBB\xBFX=1\r\n[S]\r\nK=1\r\n"s,
       "\xEF\xBB\xBFX=1\r\n[S]\r\nK=V\r\n"s, ""},
      {"UTF-16 with its mark", "\xFF\xFE[\0S\0]\0\r\0\n\0"s, "", utf16},
      {"UTF-16 without a mark", "[\0S\0]\0\r\0\n\0"s, "", utf16},
  };
  for (const auto& c : cases) {
    tree_.write("c/SFBBS.INI", c.before);
    const Status set = set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs_);
    if (c.after.empty()) {
      ASSERT_FALSE(set.ok()) << c.what;
      EXPECT_EQ(set.failure().reason(), c.why) << c.what;
      EXPECT_EQ(tree_.read("c/SFBBS.INI"), c.before) << c.what;
    } else {
      EXPECT_TRUE(set.ok()) << c.what;
      EXPECT_EQ(tree_.read("c/SFBBS.INI"), c.after) << c.what;
    }
    EXPECT_EQ(names_in("c"),
              (std::vector<std::string>{".SFBBS.INI.lock", "SFBBS.INI"}))
        << c.what;
  }
}

TEST_F(ProfileWriterTest, AnUnreadableProfileStaysAsItIs) {
  // A folder where the profile should be, and a link to nothing: both exist,
  // neither can be read, and neither may be replaced by a new file.
  tree_.make_dir("c/DIR.INI");
  std::error_code linked;
  stdfs::create_symlink(tree_.path("c/GONE"), tree_.path("c/LINK.INI"), linked);
  if (linked) {
    GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
  }
  for (const char* path : {"C:\\DIR.INI", "C:\\LINK.INI"}) {
    const Status unreadable = set_profile_entry("S", "K", "V", path, fs_);
    ASSERT_FALSE(unreadable.ok()) << path;
    EXPECT_EQ(unreadable.failure().reason(),
              "the file cannot be read; it is left as it was")
        << path;
  }
  EXPECT_TRUE(stdfs::is_directory(tree_.path("c/DIR.INI")));
  EXPECT_TRUE(stdfs::is_symlink(tree_.path("c/LINK.INI")));
  EXPECT_EQ(names_in("c"), (std::vector<std::string>{"DIR.INI", "LINK.INI"}));
  EXPECT_TRUE(names_in("c/DIR.INI").empty());
}

TEST_F(ProfileWriterTest, AProfileWithoutReadPermissionStaysAsItIs) {
  if (const auto missing = permission_bits_missing()) GTEST_SKIP() << *missing;
  if (testing::is_superuser()) GTEST_SKIP() << "the superuser reads any file";
  tree_.write("c/LOCKED.INI", "[S]\r\nK=1\r\n");
  set_mode(tree_.path("c/LOCKED.INI"), 0200);
  EXPECT_FALSE(set_profile_entry("S", "K", "V", "C:\\LOCKED.INI", fs_));
  set_mode(tree_.path("c/LOCKED.INI"), 0600);
  EXPECT_EQ(tree_.read("c/LOCKED.INI"), "[S]\r\nK=1\r\n");
}

TEST_F(ProfileWriterTest, AFolderWithoutWritePermissionKeepsTheProfile) {
  if (const auto missing = permission_bits_missing()) GTEST_SKIP() << *missing;
  if (testing::is_superuser())
    GTEST_SKIP() << "the superuser writes any folder";
  // The temporary file cannot be created beside the profile, even though
  // the profile itself could be written.
  tree_.write("c/RO/SFBBS.INI", "[S]\r\nK=1\r\n");
  set_mode(tree_.path("c/RO"), 0555);
  const Status result =
      set_profile_entry("S", "K", "2", "C:\\RO\\SFBBS.INI", fs_);
  set_mode(tree_.path("c/RO"), 0755);
  ASSERT_FALSE(result.ok());
  const std::string reason = result.failure().reason();
  EXPECT_NE(reason.find("cannot create a temporary file"), std::string::npos)
      << reason;
  EXPECT_TRUE(reason.ends_with("; the file is left as it was")) << reason;
  EXPECT_EQ(tree_.read("c/RO/SFBBS.INI"), "[S]\r\nK=1\r\n");
  EXPECT_EQ(names_in("c/RO"), std::vector<std::string>{"SFBBS.INI"});
}

TEST_F(ProfileWriterTest, RewriteKeepsPermissionBits) {
  if (const auto missing = permission_bits_missing()) GTEST_SKIP() << *missing;
  // Under this umask a plain new file could never get group write or be
  // made executable, so the bits must be set explicitly.
  const unsigned old_umask = testing::set_umask(027);
  std::vector<unsigned> modes = {0600u, 0640u, 0664u, 0755u, 0604u};
  // Only the superuser may replace a file that its owner may not write.
  if (testing::is_superuser()) modes.push_back(0400u);
  for (const unsigned mode : modes) {
    tree_.write("c/SFBBS.INI", "[S]\r\nK=1\r\n");
    set_mode(tree_.path("c/SFBBS.INI"), mode);
    EXPECT_TRUE(set_profile_entry("S", "K", "2", "C:\\SFBBS.INI", fs_));
    EXPECT_EQ(mode_of("c/SFBBS.INI"), mode);
    EXPECT_EQ(tree_.read("c/SFBBS.INI"), "[S]\r\nK=2\r\n");
    set_mode(tree_.path("c/SFBBS.INI"), 0600);
  }
  testing::set_umask(old_umask);
}

TEST_F(ProfileWriterTest, ALinkedProfileIsReplacedBehindItsLink) {
  tree_.write("shared/REAL.INI", "[S]\r\nK=1\r\n");
  std::error_code linked;
  stdfs::create_symlink(tree_.path("shared/REAL.INI"),
                        tree_.path("c/SFBBS.INI"), linked);
  if (linked) {
    GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
  }
  EXPECT_TRUE(set_profile_entry("S", "K", "2", "C:\\SFBBS.INI", fs_));
  EXPECT_TRUE(stdfs::is_symlink(tree_.path("c/SFBBS.INI")));
  EXPECT_EQ(tree_.read("shared/REAL.INI"), "[S]\r\nK=2\r\n");
  // The lock lies beside the real file, where every writer of it looks.
  EXPECT_EQ(names_in("shared"),
            (std::vector<std::string>{".REAL.INI.lock", "REAL.INI"}));
  EXPECT_EQ(names_in("c"), std::vector<std::string>{"SFBBS.INI"});
}

// --- set_profile_entry: failures -----------------------------------------

// A profile of many pieces of output, with the entry near its end.
std::string large_profile() {
  std::string text = "[BBS_INFO]\r\n";
  for (int i = 0; i < 12000; ++i) {
    text += "KEY_" + std::to_string(i) + "=some value of line " +
            std::to_string(i) + "\r\n";
  }
  return text + "\r\n[VORN_AKEL]\r\nFD_DIR=C:\\FD\r\n";
}

// The calls on the disk that one rewrite of the profile makes.
// Makes `disk` a host without files that have no name (as Windows is, or
// a file system without O_TMPFILE): the new content has its temporary name
// from the start.
void without_unnamed_files(FaultyDisk& disk) {
  disk.fail(DiskCall::kOpen, ".tmp", 1, EOPNOTSUPP);
}

std::vector<std::pair<DiskCall, std::string>> calls_of_a_rewrite(
    const TempTree& tree, testing::MapEnvironment& env,
    const std::string& content, bool named_from_the_start = false) {
  tree.write("c/SFBBS.INI", content);
  FaultyDisk disk;
  if (named_from_the_start) without_unnamed_files(disk);
  platform::FileSystem fs(env, disk);
  EXPECT_TRUE(
      set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\SFBBS.INI", fs));
  stdfs::remove(tree.path("c/.SFBBS.INI.lock"));
  return disk.made();
}

// True for the calls of the replacement that it cannot do without: those
// that make, fill, flush, close and rename the new content, and take the
// lock and learn what the profile has before that.
bool is_a_step_of_the_replacement(const std::pair<DiskCall, std::string>& call,
                                  int inspections_before) {
  const bool on_temp = call.second.ends_with(".tmp");
  switch (call.first) {
    case DiskCall::kOpen:
    case DiskCall::kWrite:
    case DiskCall::kSync:
    case DiskCall::kKeepFacts:
    case DiskCall::kClose:
    case DiskCall::kGiveName:
      return on_temp;
    case DiskCall::kOpenLock:
    case DiskCall::kRename:
      return true;
    case DiskCall::kInspect:
      // The first is the lock's, which goes on without what it tells.
      return inspections_before > 0;
    default:
      return false;
  }
}

TEST_F(ProfileWriterTest, EachFailingStepLeavesTheProfileAsItWas) {
  const std::string before = large_profile();
  const std::string old_entry = "FD_DIR=C:\\FD\r\n";
  const std::string after =
      before.substr(0, before.size() - old_entry.size()) + "FD_DIR=D:\\\r\n";
  // The mode is kept through every failure, where files have one.
  const bool has_bits = !permission_bits_missing();

  const auto calls = calls_of_a_rewrite(tree_, env_, before);
  ASSERT_GE(std::count_if(calls.begin(), calls.end(),
                          [](const auto& call) {
                            return call.first == DiskCall::kWrite;
                          }),
            3);
  int inspections = 0;
  int steps = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string what =
        "call " + std::to_string(i + 1) + " on " + calls[i].second + " (" +
        std::to_string(static_cast<int>(calls[i].first)) + ")";
    const bool step = is_a_step_of_the_replacement(calls[i], inspections);
    if (calls[i].first == DiskCall::kInspect) ++inspections;
    steps += step ? 1 : 0;
    tree_.write("c/SFBBS.INI", before);
    if (has_bits) set_mode(tree_.path("c/SFBBS.INI"), 0640);
    FaultyDisk disk;
    platform::FileSystem fs(env_, disk);
    disk.fail(DiskCall::kAny, "", static_cast<int>(i) + 1);
    const Status result =
        set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\SFBBS.INI", fs);
    ASSERT_EQ(disk.made().size() > i, true) << what << ": not reached";
    EXPECT_EQ(disk.made()[i].first, calls[i].first) << what;
    if (step) {
      ASSERT_FALSE(result.ok()) << what;
    }
    if (!result.ok()) {
      // The step's own reason, then that the profile stays.
      const std::string reason = result.failure().reason();
      EXPECT_GT(reason.size(),
                std::string("; the file is left as it was").size())
          << what;
      // An unreadable profile says so in words of its own.
      EXPECT_TRUE(reason.ends_with("; the file is left as it was") ||
                  reason == "the file cannot be read; it is left as it was")
          << what << ": " << reason;
      EXPECT_TRUE(tree_.read("c/SFBBS.INI") == before) << what;
      if (has_bits) {
        EXPECT_EQ(mode_of("c/SFBBS.INI"), 0640u) << what;
      }
    } else {
      EXPECT_TRUE(tree_.read("c/SFBBS.INI") == after) << what;
    }
    // No temporary file; the lock file once a run got as far as locking.
    std::vector<std::string> expected = {"SFBBS.INI"};
    if (stdfs::exists(tree_.path("c/.SFBBS.INI.lock"))) {
      expected.insert(expected.begin(), ".SFBBS.INI.lock");
    }
    EXPECT_EQ(names_in("c"), expected) << what;
  }
  // Create, lock, inspect, keep the mode, at least three writes, flush,
  // close and rename.
  EXPECT_GE(steps, 10);

  // Without a fault the same write goes through.
  tree_.write("c/SFBBS.INI", before);
  EXPECT_TRUE(
      set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\SFBBS.INI", fs_));
  EXPECT_TRUE(tree_.read("c/SFBBS.INI") == after);
}

TEST_F(ProfileWriterTest, ACrashKeepsTheOldProfileUntilTheNewOneIsDurable) {
  // Whatever call the machine stops at, the profile is the old one or the
  // new one whole once it starts again: the old one up to the flush of the
  // folder that makes the rename durable, the new one after it. So for new
  // content made without a name and for new content named from the start.
  const std::string before =
      "[BBS_INFO]\r\nK=1\r\n\r\n[VORN_AKEL]\r\n"
      "FD_DIR=C:\\FD\r\n";
  const std::string after =
      "[BBS_INFO]\r\nK=1\r\n\r\n[VORN_AKEL]\r\nFD_DIR=D:\\\r\n";
  for (const bool named : {false, true}) {
    const auto calls = calls_of_a_rewrite(tree_, env_, before, named);
    const auto durable = std::find_if(calls.begin(), calls.end(), [](auto& c) {
      return c.first == DiskCall::kSyncFolder;
    });
    ASSERT_NE(durable, calls.end());
    const std::size_t last_step =
        static_cast<std::size_t>(durable - calls.begin());
    for (std::size_t i = 0; i <= calls.size(); ++i) {
      const std::string what =
          std::string(named ? "named, " : "") +
          (i == calls.size()
               ? "after the last call"
               : "at call " + std::to_string(i + 1) + " on " + calls[i].second);
      tree_.write("c/SFBBS.INI", before);
      FaultyDisk disk;
      if (named) without_unnamed_files(disk);
      platform::FileSystem fs(env_, disk);
      if (i < calls.size()) {
        disk.crash_at(DiskCall::kAny, "", static_cast<int>(i) + 1);
      }
      set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\SFBBS.INI", fs);
      disk.crash();
      disk.restart();
      EXPECT_TRUE(tree_.read("c/SFBBS.INI") ==
                  (i <= last_step ? before : after))
          << what << ": " << tree_.read("c/SFBBS.INI");
      // A crash leaves no temporary file that was not flushed into its
      // folder; none ever is.
      for (const std::string& name : names_in("c")) {
        EXPECT_FALSE(name.ends_with(".tmp")) << what << ": " << name;
      }
    }
  }
}

TEST_F(ProfileWriterTest, ACrashAfterANewProfileIsMadeKeepsItWhole) {
  const std::string made = "\r\n[VORN_AKEL]\r\nFD_DIR=D:\\\r\n";
  FaultyDisk disk;
  platform::FileSystem fs(env_, disk);
  ASSERT_TRUE(
      set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\NEW.INI", fs));
  disk.crash();
  disk.restart();
  EXPECT_TRUE(tree_.read("c/NEW.INI") == made) << tree_.read("c/NEW.INI");

  // A machine that stops before the folder is flushed has no new profile.
  stdfs::remove(tree_.path("c/NEW.INI"));
  FaultyDisk early;
  platform::FileSystem early_fs(env_, early);
  early.crash_at(DiskCall::kSyncFolder, "");
  set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\NEW.INI", early_fs);
  early.restart();
  EXPECT_FALSE(tree_.exists("c/NEW.INI"));
}

// Names in the profile's folder while the new content is flushed, and as
// it is renamed into place: a temporary name beside the profile, fresh for
// each rewrite, which a host that makes files without a name gives only
// after the flush.
TEST_F(ProfileWriterTest, TheTemporaryFileLiesBesideTheProfileUnderAFreshName) {
  tree_.write("c/SF/SFBBS.INI", "[S]\r\nK=1\r\n");
  const std::string watched = tree_.path("c/SF");
  std::vector<std::string> temporaries;
  for (int i = 0; i < 2; ++i) {
    std::map<DiskCall, std::vector<std::string>> seen;
    FaultyDisk disk;
    disk.before_call = [&](DiskCall call, const std::string&) {
      if (call != DiskCall::kSync && call != DiskCall::kRename) return;
      std::vector<std::string>& names = seen[call];
      for (const auto& entry : stdfs::directory_iterator(watched)) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
    };
    platform::FileSystem fs(env_, disk);
    ASSERT_TRUE(set_profile_entry("S", "K", "2", "C:\\SF\\SFBBS.INI", fs));
    const std::vector<std::string>& renamed = seen[DiskCall::kRename];
    ASSERT_EQ(renamed.size(), 3u);
    EXPECT_EQ(renamed[1], ".SFBBS.INI.lock");
    EXPECT_EQ(renamed[2], "SFBBS.INI");
    const std::string& temp = renamed[0];
    EXPECT_EQ(temp.rfind(".SFBBS.INI.", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(".SFBBS.INI.").size() + 16 + 4) << temp;
    temporaries.push_back(temp);
    // Named only after the flush where the host made it without a name.
    const bool unnamed = disk.calls(DiskCall::kGiveName, temp) == 1;
    const std::vector<std::string> without_temp = {".SFBBS.INI.lock",
                                                   "SFBBS.INI"};
    EXPECT_EQ(seen[DiskCall::kSync], unnamed ? without_temp : renamed);
  }
  EXPECT_NE(temporaries[0], temporaries[1]);
  EXPECT_EQ(names_in("c/SF"),
            (std::vector<std::string>{".SFBBS.INI.lock", "SFBBS.INI"}));
}

// --- set_profile_entry: other writers -------------------------------------

TEST_F(ProfileWriterTest, TheLockIsHeldWhileTheProfileIsRewritten) {
  tree_.write("c/SFBBS.INI", large_profile());
  const std::string lock_path = tree_.path("c/.SFBBS.INI.lock");
  // Whether another open file of the lock could be locked, asked while the
  // rewrite writes its first piece (after it began reading the profile).
  std::vector<bool> lock_was_free;
  {
    FaultyDisk disk;
    disk.before_call = [&](DiskCall call, const std::string&) {
      if (call == DiskCall::kWrite && lock_was_free.empty()) {
        const OtherLockHolder other(lock_path, false);
        lock_was_free.push_back(other.held());
      }
    };
    platform::FileSystem fs(env_, disk);
    ASSERT_TRUE(set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs));
  }
  EXPECT_EQ(lock_was_free, std::vector<bool>{false});

  // Afterwards the next writer gets it at once.
  const OtherLockHolder next(lock_path, false);
  EXPECT_TRUE(next.held());
}

TEST_F(ProfileWriterTest, EveryByteComesFromTheVersionFirstOpened) {
  if (const auto missing = testing::open_files_replaceable_missing()) {
    GTEST_SKIP() << *missing;
  }
  // Long lines before and after the point where the profile is swapped, so
  // the rest of each is read again from the file while the rewrite runs.
  const std::string early(std::size_t{300} * 1024, 'a');
  const std::string late(std::size_t{300} * 1024, 'b');
  const std::string before = "[S]\r\nA=" + early + "\r\nB=" + late + "\r\n";
  tree_.write("c/SFBBS.INI", before);
  const std::string profile = tree_.path("c/SFBBS.INI");
  // Puts other content in the profile's place while the rewrite is
  // running, as a program that knows nothing of the lock might.
  bool swapped = false;
  {
    FaultyDisk disk;
    disk.before_call = [&](DiskCall call, const std::string&) {
      if (call != DiskCall::kWrite || swapped) return;
      swapped = true;
      const std::string other = profile + ".other";
      std::FILE* f = std::fopen(other.c_str(), "wb");
      std::fputs("[OTHER]\r\nX=1\r\n", f);
      std::fclose(f);
      std::rename(other.c_str(), profile.c_str());
    };
    platform::FileSystem fs(env_, disk);
    ASSERT_TRUE(set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs));
  }
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(tree_.read("c/SFBBS.INI") == before + "K=V\r\n");
}

TEST_F(ProfileWriterTest, AWriterGivesUpWhenTheLockIsHeldAllTheWait) {
  const std::string before = "[S]\r\nK=1\r\n";
  tree_.write("c/SFBBS.INI", before);
  const struct {
    const char* what;
    const char* path;
    const char* lock;
    std::string reason;
  } cases[] = {
      {"a rewrite", "C:\\SFBBS.INI", "c/.SFBBS.INI.lock",
       "another writer has held .SFBBS.INI.lock for 0.2 s; the file is left "
       "as it was"},
      {"a new profile", "C:\\NEW.INI", "c/.NEW.INI.lock",
       "there is no such file and no lock could be had to create it: another "
       "writer has held .NEW.INI.lock for 0.2 s"},
  };
  {
    // Writers that wait 0.2 s for their turn.
    FaultyDisk short_wait;
    short_wait.set_writers_wait(std::chrono::milliseconds(200));
    platform::FileSystem fs(env_, short_wait);
    for (const auto& c : cases) {
      // Someone else's hold: a reader who may open it, or a writer that
      // hangs.
      OtherLockHolder holder(tree_.path(c.lock));
      ASSERT_TRUE(holder.held()) << c.what;
      const auto began = std::chrono::steady_clock::now();
      const Status result = set_profile_entry("S", "K", "2", c.path, fs);
      const auto waited = std::chrono::steady_clock::now() - began;
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_EQ(result.failure().reason(), c.reason) << c.what;
      EXPECT_GE(waited, std::chrono::milliseconds(200)) << c.what;
      EXPECT_LT(waited, std::chrono::milliseconds(1000)) << c.what;
    }
  }
  EXPECT_EQ(tree_.read("c/SFBBS.INI"), before);
  EXPECT_EQ(names_in("c"),
            (std::vector<std::string>{".NEW.INI.lock", ".SFBBS.INI.lock",
                                      "SFBBS.INI"}));
  // Once the lock is free, the same writes go through.
  EXPECT_TRUE(set_profile_entry("S", "K", "2", "C:\\SFBBS.INI", fs_));
  EXPECT_TRUE(set_profile_entry("S", "K", "2", "C:\\NEW.INI", fs_));
  EXPECT_EQ(tree_.read("c/SFBBS.INI"), "[S]\r\nK=2\r\n");
  EXPECT_EQ(tree_.read("c/NEW.INI"), "\r\n[S]\r\nK=2\r\n");
}

}  // namespace
}  // namespace vornakel
