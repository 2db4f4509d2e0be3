#include "config/profile_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/profile.h"
#include "platform/replace_file.h"
#include "platform/replace_file_testing.h"
#include "testing/host_testing.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using platform::ReplaceStep;
using vornakel::testing::OtherLockHolder;
using vornakel::testing::permission_bits_missing;
using vornakel::testing::set_mode;
using vornakel::testing::TempTree;
namespace stdfs = std::filesystem;

class ProfileWriterTest : public ::testing::Test {
 protected:
  ProfileWriterTest() : fs_(env_) {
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
  platform::MapEnvironment env_;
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

// The step to fail and on which of its calls; writes happen many times.
ReplaceStep g_fail_step = ReplaceStep::kInspect;
int g_fail_call = 0;
int g_calls = 0;

bool fail_chosen_call(ReplaceStep step) {
  return step == g_fail_step && ++g_calls == g_fail_call;
}

bool count_calls(ReplaceStep step) {
  if (step == g_fail_step) ++g_calls;
  return false;
}

class HookGuard {
 public:
  explicit HookGuard(platform::ReplaceFaultHook hook) {
    g_calls = 0;
    platform::replace_fault_hook = hook;
  }
  ~HookGuard() { platform::replace_fault_hook = nullptr; }
};

// A profile of many pieces of output, with the entry near its end.
std::string large_profile() {
  std::string text = "[BBS_INFO]\r\n";
  for (int i = 0; i < 12000; ++i) {
    text += "KEY_" + std::to_string(i) + "=some value of line " +
            std::to_string(i) + "\r\n";
  }
  return text + "\r\n[VORN_AKEL]\r\nFD_DIR=C:\\FD\r\n";
}

TEST_F(ProfileWriterTest, EachFailingStepLeavesTheProfileAsItWas) {
  const std::string before = large_profile();
  tree_.write("c/SFBBS.INI", before);
  // The mode is kept through every failure, where files have one.
  const bool has_bits = !permission_bits_missing();
  if (has_bits) set_mode(tree_.path("c/SFBBS.INI"), 0640);

  int writes = 0;
  {
    g_fail_step = ReplaceStep::kWrite;
    HookGuard guard(count_calls);
    tree_.write("c/COPY.INI", before);
    ASSERT_TRUE(
        set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\COPY.INI", fs_));
    writes = g_calls;
    stdfs::remove(tree_.path("c/COPY.INI"));
    stdfs::remove(tree_.path("c/.COPY.INI.lock"));
  }
  ASSERT_GE(writes, 3);

  const struct {
    ReplaceStep step;
    int call;
  } faults[] = {
      {ReplaceStep::kInspect, 1},    {ReplaceStep::kCreate, 1},
      {ReplaceStep::kSetMode, 1},    {ReplaceStep::kLock, 1},
      {ReplaceStep::kWrite, 1},      {ReplaceStep::kWrite, 2},
      {ReplaceStep::kWrite, writes}, {ReplaceStep::kSync, 1},
      {ReplaceStep::kClose, 1},      {ReplaceStep::kRename, 1},
  };
  for (const auto& fault : faults) {
    const std::string what = "step " +
                             std::to_string(static_cast<int>(fault.step)) +
                             " call " + std::to_string(fault.call);
    g_fail_step = fault.step;
    g_fail_call = fault.call;
    {
      HookGuard guard(fail_chosen_call);
      const Status result = set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\",
                                              "C:\\SFBBS.INI", fs_);
      ASSERT_FALSE(result.ok()) << what;
      // The step's own reason, then that the profile stays.
      const std::string reason = result.failure().reason();
      EXPECT_GT(reason.size(),
                std::string("; the file is left as it was").size())
          << what;
      EXPECT_TRUE(reason.ends_with("; the file is left as it was"))
          << what << ": " << reason;
      EXPECT_EQ(g_calls, fault.call) << what << ": the step was not reached";
    }
    {
      HookGuard guard(fail_chosen_call);
      EXPECT_FALSE(set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\",
                                     "C:\\SFBBS.INI", fs_))
          << what;
    }
    EXPECT_TRUE(tree_.read("c/SFBBS.INI") == before) << what;
    if (has_bits) {
      EXPECT_EQ(mode_of("c/SFBBS.INI"), 0640u) << what;
    }
    // No temporary file; the lock file once a run got as far as locking.
    std::vector<std::string> expected = {"SFBBS.INI"};
    if (stdfs::exists(tree_.path("c/.SFBBS.INI.lock"))) {
      expected.insert(expected.begin(), ".SFBBS.INI.lock");
    }
    EXPECT_EQ(names_in("c"), expected) << what;
  }

  // Without a fault the same write goes through.
  EXPECT_TRUE(
      set_profile_entry("VORN_AKEL", "FD_DIR", "D:\\", "C:\\SFBBS.INI", fs_));
  const std::string old_entry = "FD_DIR=C:\\FD\r\n";
  EXPECT_TRUE(tree_.read("c/SFBBS.INI") ==
              before.substr(0, before.size() - old_entry.size()) +
                  "FD_DIR=D:\\\r\n");
}

// Names in the profile's folder while the new content is flushed.
std::string g_watched_dir;
std::vector<std::string> g_seen;

bool watch_folder(ReplaceStep step) {
  if (step == ReplaceStep::kSync) {
    for (const auto& entry : stdfs::directory_iterator(g_watched_dir)) {
      g_seen.push_back(entry.path().filename().string());
    }
    std::sort(g_seen.begin(), g_seen.end());
  }
  return false;
}

TEST_F(ProfileWriterTest, TheTemporaryFileLiesBesideTheProfileUnderAFreshName) {
  tree_.write("c/SF/SFBBS.INI", "[S]\r\nK=1\r\n");
  g_watched_dir = tree_.path("c/SF");
  std::vector<std::string> temporaries;
  for (int i = 0; i < 2; ++i) {
    g_seen.clear();
    HookGuard guard(watch_folder);
    ASSERT_TRUE(set_profile_entry("S", "K", "2", "C:\\SF\\SFBBS.INI", fs_));
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1], ".SFBBS.INI.lock");
    EXPECT_EQ(g_seen[2], "SFBBS.INI");
    const std::string& temp = g_seen[0];
    EXPECT_EQ(temp.rfind(".SFBBS.INI.", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(".SFBBS.INI.").size() + 16 + 4) << temp;
    temporaries.push_back(temp);
  }
  EXPECT_NE(temporaries[0], temporaries[1]);
  EXPECT_EQ(names_in("c/SF"),
            (std::vector<std::string>{".SFBBS.INI.lock", "SFBBS.INI"}));
}

// --- set_profile_entry: other writers -------------------------------------

// Whether another open file of the lock could be locked, asked while the
// rewrite writes its first piece (after it began reading the profile).
std::string g_lock_path;
std::vector<bool> g_lock_was_free;

bool try_the_lock(ReplaceStep step) {
  if (step == ReplaceStep::kWrite && g_lock_was_free.empty()) {
    const OtherLockHolder other(g_lock_path, false);
    g_lock_was_free.push_back(other.held());
  }
  return false;
}

TEST_F(ProfileWriterTest, TheLockIsHeldWhileTheProfileIsRewritten) {
  tree_.write("c/SFBBS.INI", large_profile());
  g_lock_path = tree_.path("c/.SFBBS.INI.lock");
  g_lock_was_free.clear();
  {
    HookGuard guard(try_the_lock);
    ASSERT_TRUE(set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs_));
  }
  EXPECT_EQ(g_lock_was_free, std::vector<bool>{false});

  // Afterwards the next writer gets it at once.
  const OtherLockHolder next(g_lock_path, false);
  EXPECT_TRUE(next.held());
}

// Puts other content in the profile's place while the rewrite is running,
// as a program that knows nothing of the lock might.
std::string g_profile_path;
bool g_swapped = false;

bool swap_profile(ReplaceStep step) {
  if (step == ReplaceStep::kWrite && !g_swapped) {
    g_swapped = true;
    const std::string other = g_profile_path + ".other";
    std::FILE* f = std::fopen(other.c_str(), "wb");
    std::fputs("[OTHER]\r\nX=1\r\n", f);
    std::fclose(f);
    std::rename(other.c_str(), g_profile_path.c_str());
  }
  return false;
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
  g_profile_path = tree_.path("c/SFBBS.INI");
  g_swapped = false;
  {
    HookGuard guard(swap_profile);
    ASSERT_TRUE(set_profile_entry("S", "K", "V", "C:\\SFBBS.INI", fs_));
  }
  ASSERT_TRUE(g_swapped);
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
    // The wait as a test sets it, for this block only.
    struct ShortWait {
      ShortWait() {
        platform::writers_lock_wait = std::chrono::milliseconds(200);
      }
      ~ShortWait() { platform::writers_lock_wait = platform::kWritersLockWait; }
    } short_wait;
    for (const auto& c : cases) {
      // Someone else's hold: a reader who may open it, or a writer that
      // hangs.
      OtherLockHolder holder(tree_.path(c.lock));
      ASSERT_TRUE(holder.held()) << c.what;
      const auto began = std::chrono::steady_clock::now();
      const Status result = set_profile_entry("S", "K", "2", c.path, fs_);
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
