#include "platform/replace_file.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/host_path.h"
#include "platform/new_file.h"

namespace vornakel::platform {

namespace {

// A name made from the file's own, ".NAME<suffix>", in the file's folder. A
// long name is cut so that the result stays within the host's limit for one
// name.
HostPathParts beside(const std::string& file_host_path, const char* suffix) {
  HostPathParts parts = split_host_path(file_host_path);
  parts.name = std::string(1, '.').append(parts.name, 0, 64).append(suffix);
  return parts;
}

// A time in seconds for the operator: "10 s", "0.25 s".
std::string seconds_text(std::chrono::milliseconds time) {
  const std::int64_t ms = std::max<std::int64_t>(time.count(), 0);
  std::string text = std::to_string(ms / 1000) + "." +
                     std::to_string(1000 + ms % 1000).substr(1);
  // The fraction's last zeros go, and with all of them its point.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

// Calls `attempt` until it says it is finished (returns true), pausing
// `pause_ms` between calls, or until `disk`'s writers' wait has passed since
// the first call (the last pause cut to reach it). True when `attempt`
// finished, false when the time ran out first.
template <typename Attempt>
bool within_writers_wait(const Disk& disk, std::int64_t pause_ms,
                         Attempt attempt) {
  constexpr std::int64_t kNanosecondsPerMs = 1000000;
  const std::int64_t limit = disk.writers_wait().count() * kNanosecondsPerMs;
  const std::int64_t began = monotonic_nanoseconds();
  for (;;) {
    if (attempt()) return true;
    const std::int64_t waited = monotonic_nanoseconds() - began;
    if (waited >= limit) return false;
    // Rounded up, so that the last pause reaches the limit.
    const std::int64_t left_ms =
        (limit - waited + kNanosecondsPerMs - 1) / kNanosecondsPerMs;
    pause_milliseconds(std::min(pause_ms, left_ms));
  }
}

// Why the lock file `path` could not be opened or locked.
Failure cannot_lock(const std::string& path, const Failure& failure) {
  return Failure::described("",
                            "cannot lock " + path + ": " + failure.reason());
}

// Renames `temp` over `target`, trying again after a short pause while
// the host says the target is busy (another process has it open in a way
// that keeps it from being replaced), until the disk's writers' wait has
// passed.
// Gives the last try's result.
Status rename_within_wait(Disk& disk, const std::string& temp,
                          const std::string& target) {
  // On Windows a try takes the new content's removal mark off for a moment
  // (disk_windows.cc keeps a kReplacement file marked for removal until its
  // rename) unless the holder is seen to keep the file still; a pause that
  // is long beside a try keeps the time a killed writer would leave its
  // temporary file behind small, and a program that lets go of the file
  // still waits no more than that.
  constexpr std::int64_t kPauseMs = 20;
  auto busy = [](const Status& renamed) {
    return !renamed && renamed.failure().error_number == EBUSY;
  };
  Status renamed = disk.rename(temp, target);
  if (!busy(renamed)) return renamed;
  within_writers_wait(disk, kPauseMs, [&] {
    renamed = disk.rename(temp, target);
    return !busy(renamed);
  });
  return renamed;
}

}  // namespace

Status FileLock::acquire(const std::string& file_host_path) {
  unlock();
  const HostPathParts lock = beside(file_host_path, ".lock");
  const std::string path = host_join(lock.dir, lock.name);
  // The lock file takes its access from the file, when there is one yet.
  const Result<FileFacts> file = disk_->inspect(file_host_path);
  const FileFacts* known = file && file->regular ? &*file : nullptr;
  Result<File> opened = disk_->open_lock(path, known);
  if (!opened) return cannot_lock(path, opened.failure());
  // Tried again after a pause while another holds it: short enough that a
  // writer's turn comes soon after the last one ends, long enough that
  // waiting costs next to nothing.
  constexpr std::int64_t kPauseMs = 5;
  Status turn = Done{};
  const bool finished = within_writers_wait(*disk_, kPauseMs, [&] {
    const Result<bool> locked = disk_->try_lock(opened->native_handle());
    if (!locked) turn = cannot_lock(path, locked.failure());
    return !locked || *locked;
  });
  if (!finished) {
    return Failure::described("", "another writer has held " + lock.name +
                                      " for " +
                                      seconds_text(disk_->writers_wait()));
  }
  if (turn) lock_file_ = std::move(*opened);
  return turn;
}

void FileLock::unlock() {
  if (lock_file_.is_open()) {
    lock_file_.unlock();
    lock_file_.close();
  }
}

Status FileReplacement::start(const std::string& target_host_path) {
  abandon();
  const std::string cannot_inspect = "cannot inspect " + target_host_path;
  Result<std::string> resolved = disk_->resolve(target_host_path);
  // Nothing is under way yet, so fail() only tells.
  if (!resolved) {
    return fail(cannot_inspect + ": " + resolved.failure().reason());
  }
  target_ = std::move(*resolved);
  // A missing file is found missing once the lock is held.
  if (Status writable = disk_->may_write(target_);
      !writable && writable.failure().error_number != ENOENT) {
    return fail(target_host_path + " may not be written by this user: " +
                writable.failure().reason());
  }

  // create_temporary() names the folder ("." for the current one).
  const HostPathParts stem = beside(target_, ".");
  Result<TemporaryFile> created = create_temporary(
      *disk_, stem.dir, stem.name, OpenMode::kUnnamedReplacement);
  if (!created) {
    return fail("cannot create a temporary file in " +
                created.failure().describe());
  }
  file_ = std::move(created->file);
  temp_ = std::move(created->host_path);
  named_ = created->named;
  active_ = true;

  // Nothing more is learnt of the file before the lock is held: a writer
  // before this one may be putting a new version in place. (Taken once the
  // temporary file is there, so that a folder that refuses new files says
  // so as such.)
  if (Status locked = lock_.acquire(target_); !locked) {
    return fail(locked.failure().detail);
  }

  const Result<FileFacts> inspected = disk_->inspect(target_);
  if (!inspected) {
    return fail(cannot_inspect + ": " + inspected.failure().reason());
  }
  if (!inspected->regular) {
    return fail(target_host_path + " is not a regular file");
  }
  target_ = inspected->path;

  if (const Status kept = disk_->keep_facts(file_.native_handle(), *inspected);
      !kept) {
    const Failure& failure = kept.failure();
    if (failure.kind != Failure::Kind::kDescribed) {
      return fail(std::string("cannot set ") + kKeptFacts + " of " + temp_ +
                  ": " + failure.reason());
    }
    const std::string why = Failure::host("", failure.error_number).reason();
    return fail(failure.host_path.empty()
                    ? "the new file cannot keep the group " + failure.detail +
                          " of " + target_host_path +
                          ", whose members would lose their access: " + why
                    : "the new file cannot keep what " + target_host_path +
                          " has: " + failure.detail + ": " + why);
  }
  return Done{};
}

Failure FileReplacement::fail(std::string message) {
  abandon();
  return Failure::described("", std::move(message));
}

Status FileReplacement::write(std::string_view data) {
  if (!active_) return Failure::described("", "no replacement in progress");
  if (const Status written = file_.write_all(data); !written) {
    return fail("cannot write " + temp_ + ": " + written.failure().reason());
  }
  return Done{};
}

Status FileReplacement::commit() {
  if (!active_) return Failure::described("", "no replacement in progress");
  if (const Status synced = file_.sync(); !synced) {
    return fail("cannot flush " + temp_ + ": " + synced.failure().reason());
  }
  // A file made without a name gets one only now, just before the rename,
  // so that only a program killed in between can leave it behind.
  if (!named_) {
    if (const Status named = disk_->give_name(file_.native_handle(), temp_);
        !named) {
      return fail("cannot name " + temp_ + ": " + named.failure().reason());
    }
    named_ = true;
  }
  if (const Status closed = file_.close(); !closed) {
    return fail("cannot close " + temp_ + ": " + closed.failure().reason());
  }
  if (const Status renamed = rename_within_wait(*disk_, temp_, target_);
      !renamed) {
    // Another program that kept the file from being replaced all along is
    // told as such, and stays EBUSY for the caller to name it.
    const int error = renamed.failure().error_number;
    Failure failed =
        fail("cannot rename " + temp_ + " to " + target_ + ": " +
             (error == EBUSY ? "another program has it open and kept it from "
                               "being replaced for " +
                                   seconds_text(disk_->writers_wait())
                             : renamed.failure().reason()));
    if (error == EBUSY) failed.error_number = EBUSY;
    return failed;
  }
  // The file holds the new content now. Flushing its folder makes the
  // rename outlast a crash; a failure there changes nothing about the
  // outcome, so it is not told.
  disk_->sync_folder(split_host_path(target_).dir);
  active_ = false;
  temp_.clear();
  lock_.unlock();
  return Done{};
}

void FileReplacement::abandon() {
  if (active_) {
    // A file that was never named is gone once it is closed.
    file_.close();
    if (named_) disk_->remove(temp_);
    temp_.clear();
    active_ = false;
  }
  lock_.unlock();
}

}  // namespace vornakel::platform
