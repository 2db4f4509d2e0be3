#include "testing/faulty_disk.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_tree.h"

namespace vornakel::testing {
namespace {

using platform::OpenMode;

// What a crash keeps: the content last flushed, under the names their
// folder last flushed. The other tests trust the double with this.
TEST(FaultyDisk, ACrashKeepsOnlyWhatWasFlushed) {
  const struct {
    const char* what;
    bool flush_file;
    bool flush_folder;
    const char* old_after;  // nullptr: no such file after the crash
    const char* new_after;
  } cases[] = {
      {"nothing flushed", false, false, "old", nullptr},
      {"the files flushed, not their folder", true, false, "new", nullptr},
      {"the folder flushed, not the files", false, true, "old", ""},
      {"both flushed", true, true, "new", "made"},
  };
  for (const auto& c : cases) {
    TempTree tree;
    tree.write("OLD", "old");
    FaultyDisk disk;
    {
      // The old file written over in place, and a new file beside it.
      platform::File old =
          std::move(*disk.open(tree.path("OLD"), OpenMode::kUpdate));
      ASSERT_TRUE(old.write_all("new", 0));
      if (c.flush_file) {
        ASSERT_TRUE(old.sync());
      }
      ASSERT_TRUE(old.close());
      platform::File made =
          std::move(*disk.open(tree.path("NEW"), OpenMode::kCreate));
      ASSERT_TRUE(made.write_all("made"));
      if (c.flush_file) {
        ASSERT_TRUE(made.sync());
      }
      ASSERT_TRUE(made.close());
      if (c.flush_folder) {
        ASSERT_TRUE(disk.sync_folder(tree.root()));
      }
    }
    disk.crash();
    disk.restart();
    EXPECT_EQ(tree.read("OLD"), c.old_after) << c.what;
    EXPECT_EQ(tree.exists("NEW"), c.new_after != nullptr) << c.what;
    if (c.new_after != nullptr) {
      EXPECT_EQ(tree.read("NEW"), c.new_after);
    }
  }
}

// A file made without a name has nothing for a crash to keep until it is
// named; once named, it is kept as any file: its flushed content, once its
// folder is flushed.
TEST(FaultyDisk, AnUnnamedFileLastsOnlyOnceNamedAndFlushed) {
  TempTree probe;
  {
    FaultyDisk disk;
    if (!disk.open(probe.path("PROBE"), OpenMode::kUnnamed)) {
      GTEST_SKIP() << "this host makes no file without a name";
    }
  }
  const struct {
    const char* what;
    bool named;
    bool flush_folder;
    bool kept;
  } cases[] = {
      {"never named", false, true, false},
      {"named, its folder not flushed", true, false, false},
      {"named, its folder flushed", true, true, true},
  };
  for (const auto& c : cases) {
    TempTree tree;
    FaultyDisk disk;
    platform::File made =
        std::move(*disk.open(tree.path("NEW"), OpenMode::kUnnamed));
    ASSERT_TRUE(made.write_all("made"));
    ASSERT_TRUE(made.sync());
    EXPECT_FALSE(tree.exists("NEW")) << c.what;
    if (c.named) {
      ASSERT_TRUE(disk.give_name(made.native_handle(), tree.path("NEW")));
      EXPECT_EQ(tree.read("NEW"), "made") << c.what;
    }
    ASSERT_TRUE(made.close());
    if (c.flush_folder) {
      ASSERT_TRUE(disk.sync_folder(tree.root()));
    }
    disk.crash();
    disk.restart();
    EXPECT_EQ(tree.exists("NEW"), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(tree.read("NEW"), "made") << c.what;
    }
  }
}

TEST(FaultyDisk, ARenameLastsOnlyOnceItsFolderIsFlushed) {
  for (const bool flushed : {false, true}) {
    TempTree tree;
    tree.write("FILE", "old");
    FaultyDisk disk;
    {
      platform::File temp =
          std::move(*disk.open(tree.path("TEMP"), OpenMode::kCreate));
      ASSERT_TRUE(temp.write_all("new"));
      ASSERT_TRUE(temp.sync());
      ASSERT_TRUE(temp.close());
    }
    ASSERT_TRUE(disk.rename(tree.path("TEMP"), tree.path("FILE")));
    EXPECT_EQ(tree.read("FILE"), "new");
    if (flushed) {
      ASSERT_TRUE(disk.sync_folder(tree.root()));
    }
    disk.crash();
    disk.restart();
    EXPECT_EQ(tree.read("FILE"), flushed ? "new" : "old") << flushed;
    EXPECT_FALSE(tree.exists("TEMP")) << flushed;
  }
}

TEST(FaultyDisk, FailsTheChosenCallAndCountsThem) {
  TempTree tree;
  FaultyDisk disk;
  disk.fail(DiskCall::kWrite, "B", 2, ENOSPC);
  platform::File a = std::move(*disk.open(tree.path("A"), OpenMode::kCreate));
  platform::File b = std::move(*disk.open(tree.path("B"), OpenMode::kCreate));
  EXPECT_TRUE(b.write_all("1"));
  EXPECT_TRUE(a.write_all("1"));
  const Status second = b.write_all("2");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.failure().error_number, ENOSPC);
  EXPECT_TRUE(b.write_all("3"));
  EXPECT_EQ(disk.calls(DiskCall::kWrite), 4);
  EXPECT_EQ(disk.calls(DiskCall::kWrite, "B"), 3);
  a.close();
  b.close();
  EXPECT_EQ(tree.read("B"), "13");

  // A crash at a call: it and every later one fail and change nothing.
  FaultyDisk crashing;
  crashing.crash_at(DiskCall::kOpen, "C");
  EXPECT_FALSE(crashing.open(tree.path("C"), OpenMode::kCreate).ok());
  EXPECT_FALSE(crashing.open(tree.path("D"), OpenMode::kCreate).ok());
  EXPECT_TRUE(crashing.crashed());
  EXPECT_FALSE(tree.exists("C"));
  EXPECT_FALSE(tree.exists("D"));
}

}  // namespace
}  // namespace vornakel::testing
