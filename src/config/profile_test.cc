/*
 * Writes small profile files into a temporary tree, opens them through a file system with a
 * made-up environment, and checks what the lookups, the encoding probe and the integer conversion
 * give. Small helpers open a fresh Profile for one lookup, so a rewritten p.ini is read anew; the
 * large-profile test instead keeps one Profile open and asks it repeatedly. Default values are
 * chosen to differ from what the entries hold, so a result shows whether an entry was found. The
 * fixtures give each test its own tree, environment and file system.
 */
#include "config/profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

// One lookup on a profile opened for it, the way the old whole-file lookup
// reported: the length of what `out` holds, or 0 with `out` untouched when
// the file cannot be read. `size` counts a terminator.
std::size_t lookup_in_file(std::string_view section, std::string_view key,
                           std::string_view default_value, std::string& out,
                           std::size_t size, std::string_view path,
                           platform::FileSystem& fs) {
  Profile profile = Profile::open(path, fs);
  // `size` must be at least 1: it is unsigned, so 0 would wrap to a huge capacity. A size of 6
  // allows five characters, which is why "123456" comes back as "12345".
  std::optional<std::string> value =
      get_profile_string(profile, {section, key}, default_value, size - 1);
  // A missing section or key does not end here, because get_profile_string() then gives the
  // default. Only a profile that could not be opened or read does.
  if (!value) return 0;
  out = *value;
  return out.size();
}

struct LookupCase {
  const char* what;
  std::string file;
  const char* section;
  const char* key;
  // Counts a terminator as lookup_in_file() does, so the longest result is one character less.
  std::size_t size;
  std::string expected;
};

// The leading :: is needed: inside vornakel a plain `testing` names vornakel::testing, which holds
// the helpers, and not GoogleTest.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : fs_(env_, platform::host_disk()) {}

  // Replaces p.ini with `file` and looks the key up with "DEF" as the default, so a result of
  // "DEF", or a cut of it, means that no entry matched.
  std::string lookup(const std::string& file, const char* section,
                     const char* key, std::size_t size,
                     std::size_t* length = nullptr) {
    tree_.write("p.ini", file);
    std::string out = "untouched";
    const std::size_t n = lookup_in_file(section, key, "DEF", out, size,
                                         tree_.path("p.ini"), fs_);
    // Also catches a profile that could not be read: the length would be 0 while `out` still holds
    // the nine characters of "untouched".
    EXPECT_EQ(n, out.size());
    if (length) *length = n;
    return out;
  }

  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  // Declared after env_ because members are initialized in this order and the constructor hands
  // env_ to it.
  platform::FileSystem fs_;
};

TEST_F(ProfileTest, MatchingRules) {
  // The size is 80 where cutting plays no part. In the last but one row a size of 3 leaves two
  // characters, so "DEF" arrives as "DE".
  const LookupCase cases[] = {
      {"plain entry", "[S]\r\nKEY=VALUE\r\n", "S", "KEY", 80, "VALUE"},
      {"LF-only lines", "[S]\nKEY=VALUE\n", "S", "KEY", 80, "VALUE"},
      {"header with trailing blank", "[S] \r\nKEY=V\r\n", "S", "KEY", 80,
       "DEF"},
      {"header in other case", "[s]\r\nKEY=V\r\n", "S", "KEY", 80, "DEF"},
      {"key in other case", "[S]\r\nkey=V\r\n", "S", "KEY", 80, "DEF"},
      {"empty line ends the section", "[S]\r\n\r\nKEY=V\r\n", "S", "KEY", 80,
       "DEF"},
      {"line of blanks does not", "[S]\r\n  \r\nKEY=V\r\n", "S", "KEY", 80,
       "V"},
      {"KEY = VALUE keeps the blank", "[S]\r\nKEY = VALUE\r\n", "S", "KEY", 80,
       " VALUE"},
      {"empty value is not the default", "[S]\r\nKEY=\r\n", "S", "KEY", 80, ""},
      {"value after the last =", "[S]\r\nKEY=A=B=C\r\n", "S", "KEY", 80, "C"},
      {"prefix match, first line wins", "[S]\r\nKEYS=1\r\nKEY=2\r\n", "S",
       "KEY", 80, "1"},
      {"only the first of two sections", "[S]\r\nX=1\r\n\r\n[S]\r\nKEY=2\r\n",
       "S", "KEY", 80, "DEF"},
      {"missing section", "[T]\r\nKEY=V\r\n", "S", "KEY", 80, "DEF"},
      {"key line without = is passed over", "[S]\r\nKEY\r\nKEY=V\r\n", "S",
       "KEY", 80, "V"},
      {"last line without a line break is read", "[S]\r\nKEY=LAST", "S", "KEY",
       80, "LAST"},
      {"Ctrl-Z ends the file", "[S]\r\n\x1aKEY=V\r\n", "S", "KEY", 80, "DEF"},
      {"value of size - 1 arrives whole", "[S]\r\nKEY=12345\r\n", "S", "KEY", 6,
       "12345"},
      {"one more character is cut", "[S]\r\nKEY=123456\r\n", "S", "KEY", 6,
       "12345"},
      {"the default is cut the same way", "", "S", "KEY", 3, "DE"},
      {"entries end at the file's end", "[S]\r\nA=1", "S", "KEY", 80, "DEF"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and `what` tells which
  // row it was.
  for (const LookupCase& c : cases) {
    EXPECT_EQ(lookup(c.file, c.section, c.key, c.size), c.expected) << c.what;
  }
}

TEST_F(ProfileTest, LongLinesAreSingleLines) {
  // 200 characters of another key must not turn into a second line that
  // happens to start with KEY.
  const std::string filler(100, 'X');
  // KEY=WRONG starts 106 characters into its line, after "OTHER=" and 100 X's. A reader that split
  // the line there would give "WRONG" instead of the v's.
  const std::string file = "[S]\r\nOTHER=" + filler +
                           "KEY=WRONG\r\nKEY=" + std::string(300, 'v') + "\r\n";
  EXPECT_EQ(lookup(file, "S", "KEY", 80), std::string(79, 'v'));
  // A long header line is compared whole.
  const std::string long_section(150, 'L');
  // The header is 152 characters with its brackets, well within the 64 KiB that the reader keeps
  // of a line, so the comparison sees both ends of it.
  EXPECT_EQ(lookup("[" + long_section + "]\r\nKEY=V\r\n", long_section.c_str(),
                   "KEY", 80),
            "V");
}

// Neither path may give "DEF": the default stands for a missing entry in a readable profile, not
// for a profile that gives nothing.
TEST_F(ProfileTest, UnreadableFileLeavesOutUntouched) {
  std::string out = "untouched";
  EXPECT_EQ(lookup_in_file("S", "KEY", "DEF", out, 80,
                           tree_.path("missing.ini"), fs_),
            0u);
  EXPECT_EQ(out, "untouched");
  // A folder under the profile's name must end like a missing file, whether opening it or reading
  // from it is what fails.
  tree_.make_dir("dir.ini");
  EXPECT_EQ(
      lookup_in_file("S", "KEY", "DEF", out, 80, tree_.path("dir.ini"), fs_),
      0u);
  EXPECT_EQ(out, "untouched");
}

TEST_F(ProfileTest, ProfileIsFoundThroughTheDriveRegardlessOfCase) {
  // Makes the tree's root drive C:, so the DOS path below has to reach Sf/SfBbs.Ini although both
  // the folder and the file differ from it in case.
  env_.set("VORNAKEL_DRIVE_C", tree_.root());
  tree_.write("Sf/SfBbs.Ini", "[S]\r\nKEY=FOUND\r\n");
  std::string out;
  EXPECT_EQ(
      lookup_in_file("S", "KEY", "DEF", out, 80, "C:\\SF\\SFBBS.INI", fs_), 5u);
  EXPECT_EQ(out, "FOUND");
}

// What Windows editors save: each form told from the file's first bytes,
// and a DOS text that merely looks odd never taken for one of them.
TEST_F(ProfileTest, TheEncodingIsToldFromTheFirstBytes) {
  using E = ProfileEncoding;
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes. Built from a plain literal, "[\0N\0" would stop at its
  // first zero and leave only "[", which is the one-byte case.
  const struct {
    const char* what;
    std::string start;
    E expected;
  } cases[] = {
      {"plain DOS text", "[NODE_1]\r\n"s, E::kDosText},
      {"code page 437 letters", "\x9A\x81=\r\n"s, E::kDosText},
      {"an empty file", ""s, E::kDosText},
      {"one byte", "["s, E::kDosText},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[NODE_1]"s, E::kUtf8WithMark},
      {"only the mark", "\xEF\xBB\xBF"s, E::kUtf8WithMark},
      {"a part of the mark", "\xEF\xBB"s, E::kDosText},
      {"UTF-16 LE with its mark", "\xFF\xFE[\0N\0"s, E::kUtf16},
      {"UTF-16 BE with its mark", "\xFE\xFF\0[\0N"s, E::kUtf16},
      {"UTF-16 LE without a mark", "[\0N\0]\0"s, E::kUtf16},
      {"UTF-16 BE without a mark", "\0[\0N\0]"s, E::kUtf16},
      {"UTF-16 of one character", "[\0"s, E::kUtf16},
      {"one character, then DOS text", "[\0NODE"s, E::kDosText},
      {"zero bytes on both sides", "[\0\0N"s, E::kDosText},
      {"all zero bytes", "\0\0\0\0"s, E::kDosText},
  };
  for (const auto& c : cases) {
    // encoding_of() takes at most the first four bytes, so the row is cut here while the file
    // below gets it whole. "[\0NODE" is judged as "[", zero, "N", "O": only the first character
    // has a zero beside it, so it is DOS text, whereas "[\0" alone has no second character to
    // contradict UTF-16.
    EXPECT_EQ(encoding_of(c.start.substr(0, kEncodingProbeBytes)), c.expected)
        << c.what;
    tree_.write("p.ini", c.start);
    Profile profile = Profile::open(tree_.path("p.ini"), fs_);
    EXPECT_EQ(profile.encoding(), c.expected) << c.what << " (file)";
  }
  // A profile that is not open still answers, and with kDosText, so the answer alone does not show
  // that a file was read.
  Profile missing = Profile::open(tree_.path("missing.ini"), fs_);
  EXPECT_EQ(missing.encoding(), E::kDosText);
}

}  // namespace
}  // namespace vornakel

namespace vornakel {
namespace {

// A profile larger than what is kept in memory is read from the file,
// piece by piece; the same lookups give the same answers, from one open
// file, however often they are asked.
TEST(LargeProfile, LookupsReadTheFileInPieces) {
  vornakel::testing::TempTree tree;
  testing::MapEnvironment env;
  platform::FileSystem fs(env, platform::host_disk());
  std::string filler;
  // Stops once the filler has reached 300 KiB. Each piece ends with an empty line, so its section
  // is closed before the next header, and the last one before [S].
  for (int i = 0; filler.size() < std::size_t{300} * 1024; ++i) {
    filler += "[OTHER_" + std::to_string(i) + "]\r\nKEY=other\r\n\r\n";
  }
  tree.write("big.ini",
             filler + "[S]\r\nKEY=V\r\nNEXT=W\r\n\x1a[T]\r\nK=X\r\n");
  Profile profile = Profile::open(tree.path("big.ini"), fs);
  ASSERT_TRUE(profile.is_open());
  // OTHER_7 is left out on purpose, so that its first lookup below has to find the section by
  // itself.
  profile.locate_sections({"S", "T"});
  // The second round asks the same Profile again, when the places of the sections have been
  // remembered and earlier reads have moved through the file.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(get_profile_string(profile, {"S", "KEY"}, "D", 62), "V");
    EXPECT_EQ(get_profile_string(profile, {"S", "NEXT"}, "D", 62), "W");
    // Nothing after the Ctrl-Z is seen.
    EXPECT_EQ(get_profile_string(profile, {"T", "K"}, "D", 62), "D");
    // This section lies near the start of the file, before [S], so the lookup has to go back from
    // where the previous ones read.
    EXPECT_EQ(get_profile_string(profile, {"OTHER_7", "KEY"}, "D", 62),
              "other");
  }
  // The "D" above could also come from a missing key; this shows that the section itself is not
  // found.
  EXPECT_FALSE(profile.has_section("T"));
  EXPECT_EQ(profile.section_in_other_case("s"), "[S]");
}

// The integer lookup on a profile opened for it; nullopt when the file
// cannot be read, which get_profile_int() of a path reads as 0.
std::optional<std::int16_t> find_profile_int(std::string_view section,
                                             std::string_view key,
                                             std::int16_t default_value,
                                             std::string_view path,
                                             platform::FileSystem& fs) {
  Profile profile = Profile::open(path, fs);
  return get_profile_int(profile, {section, key}, default_value);
}
std::int16_t get_profile_int(std::string_view section, std::string_view key,
                             std::int16_t default_value, std::string_view path,
                             platform::FileSystem& fs) {
  // An unreadable profile gives 0 and not `default_value`. Text such as "abc" gives 0 too, so a
  // test that must tell the two apart calls find_profile_int().
  return find_profile_int(section, key, default_value, path, fs).value_or(0);
}

// Profiles in a tree whose folder c/ is drive C:.
class IntegerLookupTest : public ::testing::Test {
 protected:
  IntegerLookupTest() : fs_(env_, platform::host_disk()) {
    // Set after fs_ has been built, so the tests rely on fs_ seeing variables that are added to
    // env_ later.
    env_.set("VORNAKEL_DRIVE_C", tree_.path("c"));
    tree_.make_dir("c");
  }

  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
};

TEST_F(IntegerLookupTest, TakesTheLeadingDigits) {
  // The default is 7, which no row's digits produce, so 7 means the default was used. Wrapped
  // values follow from subtracting 65536 until the number fits: 65537 gives 1, 99999 less 131072
  // gives -31073, and "3276899x" is first cut to 32768, which becomes -32768. Leading zeros use up
  // the five digits, so "0000012" reads as 00000.
  const struct {
    const char* what;
    std::string file;
    const char* key;
    std::int16_t expected;
  } cases[] = {
      {"plain number", "[S]\r\nN=42\r\n", "N", 42},
      {"digits up to the first other character", "[S]\r\nN=12abc\r\n", "N", 12},
      {"a leading blank gives 0", "[S]\r\nN= 12\r\n", "N", 0},
      {"a sign gives 0", "[S]\r\nN=-12\r\n", "N", 0},
      {"a plus sign gives 0", "[S]\r\nN=+12\r\n", "N", 0},
      {"no digits gives 0", "[S]\r\nN=abc\r\n", "N", 0},
      {"empty value gives the default", "[S]\r\nN=\r\n", "N", 7},
      {"missing key gives the default", "[S]\r\nM=1\r\n", "N", 7},
      {"missing section gives the default", "[T]\r\nN=1\r\n", "N", 7},
      {"an empty line ends the section", "[S]\r\n\r\nN=1\r\n", "N", 7},
      {"prefix match, first line wins", "[S]\r\nNN=5\r\nN=6\r\n", "N", 5},
      {"value after the last =", "[S]\r\nN=1=2\r\n", "N", 2},
      {"last line without a line break", "[S]\r\nN=9", "N", 9},
      // Only five digits count; the sixth and later are ignored.
      {"five digits", "[S]\r\nN=12345\r\n", "N", 12345},
      {"more than five digits: the first five", "[S]\r\nN=1234567\r\n", "N",
       12345},
      {"more than five digits, then letters", "[S]\r\nN=3276899x\r\n", "N",
       32768 - 65536},
      // Five digits can exceed 16 bits; the low 16 bits are kept.
      {"65537 keeps its low 16 bits", "[S]\r\nN=65537\r\n", "N", 1},
      {"99999 keeps its low 16 bits", "[S]\r\nN=99999\r\n", "N", -31073},
      {"leading zeros", "[S]\r\nN=0000012\r\n", "N", 0},
  };
  for (const auto& c : cases) {
    tree_.write("p.ini", c.file);
    EXPECT_EQ(get_profile_int("S", c.key, 7, tree_.path("p.ini"), fs_),
              c.expected)
        << c.what;
  }
}

TEST_F(IntegerLookupTest, OfAnUnreadableFileGivesZero) {
  tree_.make_dir("c/DIR.INI");
  tree_.write("c/Real.Ini", "[S]\r\nN=3\r\n");
  // Three ways to fail: no such file, a folder in its place, and a drive with no variable set for
  // it.
  for (const char* path : {"C:\\MISSING.INI", "C:\\DIR.INI", "D:\\X.INI"}) {
    EXPECT_EQ(get_profile_int("S", "N", 7, path, fs_), 0) << path;
    EXPECT_EQ(find_profile_int("S", "N", 7, path, fs_), std::nullopt) << path;
  }
  // The counterpart in the same folder: it shows that drive C: is mapped, so the failures above
  // come from the paths themselves.
  EXPECT_EQ(find_profile_int("S", "N", 7, "C:\\REAL.INI", fs_), 3);
}

}  // namespace
}  // namespace vornakel
