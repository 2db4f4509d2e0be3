// A Disk for tests: it passes every call to another Disk (the host's), and
// can fail a chosen call, shorten a write, or stop as a machine that loses
// its power would. After such a crash, restart() puts the files it saw back
// as the disk would hold them: each file's content as it was last flushed
// (sync), each name as its folder was last flushed (sync_folder). What
// existed before the double saw it counts as flushed; what it cannot read
// (a folder, a FIFO) it leaves alone. A file made without a name has none
// for a crash to keep until give_name() gives it one.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"

namespace vornakel::testing {

// The calls of a Disk, as faults name them.
enum class DiskCall {
  // The questions that change nothing (Disk's first calls).
  kList,
  kKind,
  kRealPath,
  kResolve,
  kMayWrite,
  kDriveRoot,
  kRandomBytes,
  // The calls on files by name, and those on open files.
  kOpen,
  kOpenLock,
  kInspect,
  kIdentify,
  kRename,
  kLink,
  kGiveName,
  kRemove,
  kSyncFolder,
  kRead,
  kWrite,
  kSize,
  kSync,
  kKeepFacts,
  kClose,
  kTryLock,
  kAny,  // for a fault: every call counts but the questions
};

class FaultyDisk final : public platform::Disk {
 public:
  // `inner` must outlive the double; a double made without one is in front
  // of the host's own.
  explicit FaultyDisk(platform::Disk& inner = platform::host_disk())
      : inner_(inner) {}

  // A call on a path that holds `path_part` ("" for any path): for a call
  // on an open file, the path it was opened under; for kDriveRoot the
  // letter; for kRandomBytes none. `nth` counts such calls
  // from 1, from when the fault is set.

  // The nth such call fails with `error` and does nothing.
  void fail(DiskCall call, std::string path_part, int nth = 1, int error = EIO);
  // The nth such write takes only its first `bytes` bytes (at least one).
  void shorten_write(std::string path_part, int nth, std::size_t bytes);
  // The machine stops at the nth such call: it and every later call fail
  // (EIO) and do nothing; files are still closed, as the system would.
  void crash_at(DiskCall call, std::string path_part, int nth = 1);
  // A writer waits `wait` for its turn, in place of the inner disk's wait,
  // so that a test of a held turn need not wait the whole of it.
  void set_writers_wait(std::chrono::milliseconds wait) {
    writers_wait_ = wait;
  }
  // The machine stops now.
  void crash() { crashed_ = true; }
  bool crashed() const { return crashed_; }

  // How many such calls were made since the double was made.
  int calls(DiskCall call, std::string_view path_part = "") const;
  // Every call made so far but the questions (kList to kRandomBytes), in
  // order, with its path. The questions are left out: they change nothing
  // a crash could lose, and calls() counts them.
  const std::vector<std::pair<DiskCall, std::string>>& made() const {
    return made_;
  }

  // When set, told of each call (and its path) before the call is made.
  std::function<void(DiskCall, const std::string&)> before_call;

  // Requires crashed() and every file opened through the double closed.
  // Puts each file the double saw as a crash would leave it, then carries
  // on with no faults set.
  void restart();

  Result<std::vector<std::string>> list(const std::string& host_path) override;
  Result<platform::EntryKind> kind(const std::string& host_path) override;
  std::optional<std::string> real_path(const std::string& host_path) override;
  Result<std::string> resolve(const std::string& host_path) override;
  Status may_write(const std::string& host_path) override;
  std::optional<std::string> drive_root(char drive) override;
  bool random_bytes(unsigned char* bytes, std::size_t size) override;
  std::chrono::milliseconds writers_wait() const override {
    return writers_wait_.value_or(inner_.writers_wait());
  }
  Result<platform::File> open(const std::string& host_path,
                              platform::OpenMode mode) override;
  Result<platform::File> open_lock(const std::string& host_path,
                                   const platform::FileFacts* file) override;
  Result<platform::FileFacts> inspect(const std::string& host_path) override;
  Result<platform::FileIdentity> identify(
      const std::string& host_path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status link(const std::string& from, const std::string& to) override;
  Status give_name(std::intptr_t handle, const std::string& host_path) override;
  Status remove(const std::string& host_path) override;
  Status sync_folder(const std::string& host_path) override;
  Result<std::size_t> read(std::intptr_t handle, void* buffer, std::size_t size,
                           std::optional<std::uint64_t> offset) override;
  Result<std::size_t> write(std::intptr_t handle, std::string_view data,
                            std::optional<std::uint64_t> offset) override;
  std::optional<std::uint64_t> size(std::intptr_t handle) override;
  Status sync(std::intptr_t handle) override;
  Status keep_facts(std::intptr_t handle,
                    const platform::FileFacts& facts) override;
  Status close(std::intptr_t handle) override;
  Result<bool> try_lock(std::intptr_t handle) override;
  void unlock(std::intptr_t handle) override;

 private:
  enum class Action { kFail, kShorten, kCrash };
  struct Fault {
    DiskCall call;
    std::string path_part;
    int nth;
    Action action;
    int error = EIO;
    std::size_t bytes = 0;
    int seen = 0;
  };
  // What becomes of the call just counted.
  struct Verdict {
    bool fails = false;
    int error = 0;
    std::optional<std::size_t> shortened;
  };

  // Counts the call and tells what a fault set on it makes of it.
  Verdict take(DiskCall call, const std::string& path);
  std::string path_of(std::intptr_t handle) const;
  // Wraps a File the inner Disk opened so that its calls come here.
  platform::File adopt(platform::File file, const std::string& host_path);
  // Notes what the disk holds at `host_path` the first time it is seen.
  void learn(const std::string& host_path);
  int new_node(std::string flushed);

  platform::Disk& inner_;
  std::vector<Fault> faults_;
  std::vector<std::pair<DiskCall, std::string>> made_;
  std::vector<std::pair<DiskCall, std::string>> asked_;  // the questions
  bool crashed_ = false;
  std::optional<std::chrono::milliseconds> writers_wait_;

  // A file's content as it was last flushed, by node: a file keeps its
  // node under a new name.
  std::vector<std::string> flushed_;
  std::map<std::string, int> names_;  // the names as they are now
  // The names as a crash would leave them; nullopt: no entry.
  std::map<std::string, std::optional<int>> durable_names_;
  std::map<std::intptr_t, std::string> open_paths_;
  std::map<std::intptr_t, int> open_nodes_;
};

}  // namespace vornakel::testing
