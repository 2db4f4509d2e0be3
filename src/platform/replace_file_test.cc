#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/replace_file.h"
#include "testing/faulty_disk.h"
#include "testing/host_testing.h"
#include "testing/temp_tree.h"

namespace vornakel::platform {
namespace {

using std::chrono::milliseconds;
using vornakel::testing::TempTree;

TEST(WritersLockMode, KeepsReadAndWriteOfOwnerAndGroupOnly) {
  const struct {
    std::uint32_t file;
    std::uint32_t lock;
  } cases[] = {
      {0644, 0640},
      {0600, 0600},
      {0666, 0660},
      {0664, 0660},
      {0640, 0640},
      {0660, 0660},
      {0755, 0640},
      {0777, 0660},
      {0444, 0440},
      {0604, 0600},
      {0400, 0400},
      {0200, 0200},
      {0000, 0000},
      {0007, 0000},
      {0070, 0060},
      // Set-id and sticky bits never reach the lock file.
      {04755, 0640},
      {02775, 0660},
      {01777, 0660},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writers_lock_mode(c.file), c.lock) << std::oct << c.file;
  }
}

using vornakel::testing::OtherLockHolder;

// The host's disk, with writers that wait `wait` for their turn.
struct ShortWaitDisk {
  explicit ShortWaitDisk(milliseconds wait) { disk.set_writers_wait(wait); }
  vornakel::testing::FaultyDisk disk;
};

using vornakel::testing::mode_of;

TEST(FileLock, GivesUpWhenAnotherHoldsItForTheWholeWait) {
  EXPECT_EQ(host_disk().writers_wait(), milliseconds(10000));
  TempTree tree;
  tree.write("F.INI", "[S]\r\n");
  const struct {
    milliseconds wait;
    const char* told;
  } cases[] = {
      {milliseconds(300), "0.3 s"},
      {milliseconds(1000), "1 s"},
      {milliseconds(125), "0.125 s"},
  };
  OtherLockHolder other(tree.path(".F.INI.lock"));
  ASSERT_TRUE(other.held());
  for (const auto& c : cases) {
    ShortWaitDisk short_wait(c.wait);
    FileLock lock(short_wait.disk);
    const auto began = std::chrono::steady_clock::now();
    const Status taken = lock.acquire(tree.path("F.INI"));
    const auto waited = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(taken.ok()) << c.told;
    EXPECT_EQ(taken.failure().reason(),
              std::string("another writer has held .F.INI.lock for ") + c.told);
    EXPECT_GE(waited, c.wait) << c.told;
    EXPECT_LT(waited, c.wait + milliseconds(500)) << c.told;
  }
}

TEST(FileLock, TakesItSoonAfterTheOtherHolderLetsGo) {
  TempTree tree;
  tree.write("F.INI", "[S]\r\n");
  ShortWaitDisk short_wait(milliseconds(5000));
  OtherLockHolder other(tree.path(".F.INI.lock"));
  ASSERT_TRUE(other.held());
  std::thread letting_go([&other] {
    std::this_thread::sleep_for(milliseconds(200));
    other.let_go();
  });
  FileLock lock(short_wait.disk);
  const auto began = std::chrono::steady_clock::now();
  const Status taken = lock.acquire(tree.path("F.INI"));
  const auto waited = std::chrono::steady_clock::now() - began;
  letting_go.join();
  EXPECT_TRUE(taken.ok()) << taken.failure().reason();
  EXPECT_GE(waited, milliseconds(200));
  EXPECT_LT(waited, milliseconds(1500));
}

TEST(FileLock, TheLockFileTakesItsModeFromTheFile) {
  if (const auto missing = vornakel::testing::permission_bits_missing()) {
    GTEST_SKIP() << *missing;
  }
  // Under this umask a new file could never get group write, so the mode
  // must be set explicitly.
  const unsigned old_umask = vornakel::testing::set_umask(027);
  const struct {
    unsigned file;
    std::optional<unsigned> lock_before;  // nullopt: no lock file yet
    unsigned lock_after;
  } cases[] = {
      {0644, std::nullopt, 0640},
      {0600, std::nullopt, 0600},
      {0666, std::nullopt, 0660},
      {0664, std::nullopt, 0660},
      // A lock file of this user's own follows the file: wider access is
      // narrowed, and the group's is given.
      {0644, 0644, 0640},
      {0600, 0666, 0600},
      {0660, 0600, 0660},
  };
  for (const auto& c : cases) {
    TempTree tree;
    tree.write("F.INI", "[S]\r\n");
    vornakel::testing::set_mode(tree.path("F.INI"), c.file);
    if (c.lock_before) {
      tree.write(".F.INI.lock", "");
      vornakel::testing::set_mode(tree.path(".F.INI.lock"), *c.lock_before);
    }
    FileLock lock(host_disk());
    ASSERT_TRUE(lock.acquire(tree.path("F.INI")).ok()) << std::oct << c.file;
    EXPECT_EQ(mode_of(tree.path(".F.INI.lock")), c.lock_after)
        << std::oct << c.file;
    EXPECT_EQ(mode_of(tree.path("F.INI")), c.file) << std::oct << c.file;
  }
  // A file still to be created: its lock file gets what the umask leaves
  // of read and write for owner and group, as the new file will.
  {
    TempTree tree;
    FileLock lock(host_disk());
    ASSERT_TRUE(lock.acquire(tree.path("NEW.INI")).ok());
    EXPECT_EQ(mode_of(tree.path(".NEW.INI.lock")), 0640u);
  }
  vornakel::testing::set_umask(old_umask);
}

}  // namespace
}  // namespace vornakel::platform
