#include "callers/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "testing/faulty_disk.h"
#include "testing/host_testing.h"
#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  OutputFileTest()
      : env_({{"VORNAKEL_DRIVE_C", tree_.root()}}),
        fs_(env_, platform::host_disk()) {}

  // The names in the folder `relative`.
  std::set<std::string> names_in(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(tree_.path(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
};

TEST_F(OutputFileTest, ReplacesAnOldBulletinKeepingItsMode) {
  tree_.write("sf/display/lastcall.ans",
              "the old bulletin, longer than the new");
  const std::string host = tree_.path("sf/display/lastcall.ans");
  // The mode is kept where files have one.
  const bool modes = !testing::permission_bits_missing();
  if (modes) testing::set_mode(host, 0640);
  OutputFile output(platform::host_disk());
  ASSERT_TRUE(output.open(fs_, "C:\\SF\\DISPLAY\\LASTCALL.ANS"));
  // Until the commit the old content is all a reader finds.
  EXPECT_EQ(tree_.read("sf/display/lastcall.ans"),
            "the old bulletin, longer than the new");
  ASSERT_TRUE(output.write("new\r\n"));
  ASSERT_TRUE(output.commit());
  EXPECT_EQ(tree_.read("sf/display/lastcall.ans"), "new\r\n");
  if (modes) {
    EXPECT_EQ(testing::mode_of(host), 0640u);
  }
  // The file found in another letter case was replaced under its own name.
  EXPECT_EQ(names_in("sf/display"),
            (std::set<std::string>{"lastcall.ans", ".lastcall.ans.lock"}));
}

TEST_F(OutputFileTest, TakesTheContentInPiecesAndPutsItInPlaceWhole) {
  // An existing file is replaced, a new one created; no reader sees a
  // part before the commit.
  tree_.write("sf/display/OLD.ANS", "the old bulletin");
  for (const char* name : {"OLD.ANS", "NEW.ANS"}) {
    SCOPED_TRACE(name);
    OutputFile output(platform::host_disk());
    ASSERT_TRUE(output.open(fs_, std::string("C:\\SF\\DISPLAY\\") + name));
    const bool existed = tree_.exists(std::string("sf/display/") + name);
    for (const char* piece : {"first\r\n", "", "second\r\n", "third\r\n"}) {
      ASSERT_TRUE(output.write(piece));
    }
    EXPECT_EQ(tree_.exists(std::string("sf/display/") + name), existed);
    if (existed) {
      EXPECT_EQ(tree_.read(std::string("sf/display/") + name),
                "the old bulletin");
    }
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(tree_.read(std::string("sf/display/") + name),
              "first\r\nsecond\r\nthird\r\n");
  }
}

TEST_F(OutputFileTest, ABulletinPutInPlaceOutlastsACrash) {
  using testing::DiskCall;
  tree_.make_dir("sf/display");
  // A new bulletin and one that replaces it, each followed by a crash:
  // what was put in place is there whole when the machine starts again.
  for (const char* content : {"first\r\n", "second\r\n"}) {
    testing::FaultyDisk disk;
    platform::FileSystem fs(env_, disk);
    OutputFile output(disk);
    ASSERT_TRUE(output.open(fs, "C:\\SF\\DISPLAY\\LASTCALL.ANS")) << content;
    ASSERT_TRUE(output.write(content)) << content;
    ASSERT_TRUE(output.commit()) << content;
    disk.crash();
    disk.restart();
    EXPECT_EQ(tree_.read("sf/display/LASTCALL.ANS"), content);
  }
  // Stopped before the folder is flushed, the old one stays, or none.
  for (const bool exists : {true, false}) {
    if (!exists) std::filesystem::remove(tree_.path("sf/display/LASTCALL.ANS"));
    testing::FaultyDisk disk;
    platform::FileSystem fs(env_, disk);
    OutputFile output(disk);
    ASSERT_TRUE(output.open(fs, "C:\\SF\\DISPLAY\\LASTCALL.ANS"));
    disk.crash_at(DiskCall::kSyncFolder, "");
    ASSERT_TRUE(output.write("third\r\n"));
    output.commit();
    disk.restart();
    EXPECT_EQ(tree_.exists("sf/display/LASTCALL.ANS"), exists);
    if (exists) {
      EXPECT_EQ(tree_.read("sf/display/LASTCALL.ANS"), "second\r\n");
    }
  }
}

TEST_F(OutputFileTest, CreatesABulletinThatDoesNotExistYet) {
  tree_.make_dir("sf/display");
  OutputFile output(platform::host_disk());
  ASSERT_TRUE(output.open(fs_, "C:\\SF\\DISPLAY\\LASTCALL.ANS"));
  EXPECT_FALSE(tree_.exists("sf/display/LASTCALL.ANS"));
  ASSERT_TRUE(output.write("first\r\n"));
  ASSERT_TRUE(output.commit());
  EXPECT_EQ(tree_.read("sf/display/LASTCALL.ANS"), "first\r\n");
  EXPECT_EQ(names_in("sf/display"),
            (std::set<std::string>{"LASTCALL.ANS", ".LASTCALL.ANS.lock"}));
}

// A new bulletin is given its name once it is whole. Where the host makes
// files without a name, no other name of it ever shows; elsewhere it is
// written under a temporary name that is removed after the link, and one
// that cannot be removed is told, as the bulletin is made.
TEST_F(OutputFileTest, ANewBulletinHasNoOtherNameOrTellsWhyOneStays) {
  using testing::DiskCall;
  // The folder named as the lookup spells it, on any host.
  tree_.make_dir("SF");
  {
    testing::FaultyDisk disk;
    std::set<std::string> seen;
    disk.before_call = [&](DiskCall, const std::string&) {
      for (const std::string& name : names_in("SF")) seen.insert(name);
    };
    platform::FileSystem fs(env_, disk);
    OutputFile output(disk);
    ASSERT_TRUE(output.open(fs, "C:\\SF\\LASTCALL.ANS"));
    ASSERT_TRUE(output.write("first\r\n"));
    ASSERT_TRUE(output.commit());
    if (disk.calls(DiskCall::kGiveName) > 0) {
      EXPECT_EQ(seen,
                (std::set<std::string>{".LASTCALL.ANS.lock", "LASTCALL.ANS"}));
    }
  }
  std::filesystem::remove(tree_.path("SF/LASTCALL.ANS"));
  testing::FaultyDisk disk;
  disk.fail(DiskCall::kOpen, ".tmp", 1, EOPNOTSUPP);  // no unnamed files
  disk.fail(DiskCall::kRemove, ".tmp", 1, EIO);
  platform::FileSystem fs(env_, disk);
  OutputFile output(disk);
  ASSERT_TRUE(output.open(fs, "C:\\SF\\LASTCALL.ANS"));
  ASSERT_TRUE(output.write("second\r\n"));
  const Status made = output.commit();
  ASSERT_FALSE(made);
  EXPECT_EQ(tree_.read("SF/LASTCALL.ANS"), "second\r\n");
  std::string left;
  for (const std::string& name : names_in("SF")) {
    if (name.ends_with(".tmp")) left = name;
  }
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(made.failure().reason(),
            "was made, but the temporary name it was written under, " +
                tree_.path("SF/" + left) +
                ", could not be removed: Input/output error; remove it");
  EXPECT_EQ(tree_.read("SF/" + left), "second\r\n");
}

TEST_F(OutputFileTest, AnOutputNotCommittedLeavesTheFileAsItWas) {
  tree_.write("OLD.ANS", "old");
  tree_.make_dir("new");
  {
    OutputFile replaced(platform::host_disk());
    ASSERT_TRUE(replaced.open(fs_, "C:\\OLD.ANS"));
    OutputFile created(platform::host_disk());
    ASSERT_TRUE(created.open(fs_, "C:\\NEW\\NEW.ANS"));
  }
  EXPECT_EQ(tree_.read("OLD.ANS"), "old");
  EXPECT_EQ(names_in("new"), (std::set<std::string>{".NEW.ANS.lock"}));
  for (const std::string& name : names_in("")) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(OutputFileTest, RefusesWhatCannotBeABulletin) {
  tree_.make_dir("sf/display/folder");
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"C:\\NO\\SUCH\\LASTCALL.ANS", "cannot be created"},
      {"C:\\SF\\DISPLAY\\FOLDER", "not a regular file"},
      {"Q:\\LASTCALL.ANS", "VORNAKEL_DRIVE_Q"},
  };
  for (const auto& c : cases) {
    OutputFile output(platform::host_disk());
    const Status opened = output.open(fs_, c.path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_NE(opened.failure().reason().find(c.reason), std::string::npos)
        << opened.failure().reason();
  }
  EXPECT_FALSE(tree_.exists("NO"));
  EXPECT_EQ(names_in("sf/display"),
            (std::set<std::string>{"folder", ".folder.lock"}));
}

TEST_F(OutputFileTest, AnOutputThatIsALogToBeReadIsRefused) {
  tree_.write("sf/VORNAKEL.LOG", "the live log");
  tree_.write("sf/VORNAKEL.LOG.1", "the rotated log");
  tree_.write("sf/COPY.LOG", "the live log");
  tree_.write("sf/display/LASTCALL.ANS", "the old bulletin");
  const std::string live = tree_.path("sf/VORNAKEL.LOG");
  // As the lookup spells it (a host that ignores case keeps the name asked).
  const std::string rotated = *fs_.find("C:\\SF\\VORNAKEL.LOG.1");
  std::filesystem::create_hard_link(live, tree_.path("sf/HARD.LOG"));
  std::error_code no_symlinks;
  std::filesystem::create_symlink(live, tree_.path("sf/SOFT.LOG"), no_symlinks);
  const std::vector<std::string> logs = {"C:\\SF\\VORNAKEL.LOG.1", live};
  const std::string as_read = ", which is read; the listing would replace it";
  const struct {
    const char* output;
    std::string detail;  // empty: not refused
  } cases[] = {
      {"C:\\SF\\DISPLAY\\LASTCALL.ANS", ""},
      {"C:\\SF\\DISPLAY\\NEW.ANS", ""},  // not there yet
      {"C:\\SF\\COPY.LOG", ""},          // the same bytes, another file
      {"C:\\SF\\VORNAKEL.LOG",
       "--output C:\\SF\\VORNAKEL.LOG is the log " + live + as_read},
      {"c:\\sf\\vornakel.log.1",
       "--output c:\\sf\\vornakel.log.1 is the log C:\\SF\\VORNAKEL.LOG.1 (" +
           rotated + ")" + as_read},
      {"C:\\SF\\HARD.LOG",
       "--output C:\\SF\\HARD.LOG is the log " + live + as_read},
      {"C:\\SF\\SOFT.LOG",
       no_symlinks ? ""
                   : "--output C:\\SF\\SOFT.LOG is the log " + live + as_read},
  };
  for (const auto& c : cases) {
    testing::FaultyDisk disk;
    platform::FileSystem fs(env_, disk);
    const std::set<std::string> before = names_in("sf");
    const Status apart = refuse_output_among_logs(fs, c.output, logs);
    EXPECT_EQ(apart.ok(), c.detail.empty()) << c.output;
    if (!apart) {
      EXPECT_EQ(apart.failure().detail, c.detail);
      EXPECT_EQ(apart.failure().host_path, *fs.find(c.output));
    }
    // Told before anything is made or opened: no lock, no temporary file.
    EXPECT_EQ(names_in("sf"), before) << c.output;
    for (const auto& [call, path] : disk.made()) {
      EXPECT_EQ(call, testing::DiskCall::kIdentify) << c.output << " " << path;
    }
  }
  EXPECT_EQ(tree_.read("sf/VORNAKEL.LOG"), "the live log");
}

}  // namespace
}  // namespace vornakel
