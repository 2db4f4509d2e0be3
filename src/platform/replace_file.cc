#include "platform/replace_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/replace_file_host.h"
#include "platform/replace_file_testing.h"
#include "platform/temporary_file.h"

namespace vornakel::platform {

ReplaceFaultHook replace_fault_hook = nullptr;
std::chrono::milliseconds writers_lock_wait = kWritersLockWait;

namespace host = replace_host;

namespace {

bool step_fails(ReplaceStep step) {
  return replace_fault_hook != nullptr && replace_fault_hook(step);
}

// Takes one host step: `run` does it and gives its result. The test hook
// may fail the step instead, with `injected`: the error that injected
// faults read as, in the step's own failure type where that tells more.
template <typename Run, typename Injected = host::Error>
auto take_step(ReplaceStep step, Run run,
               Injected injected = host::injected_error()) -> decltype(run()) {
  if (step_fails(step)) return injected;
  return run();
}

// For a step that is a call on an open file: the host's error of the call
// that just failed is asked at once, before anything else can touch it.
host::HostStatus or_last_error(bool done) {
  if (!done) return host::last_error();
  return Done{};
}

// Names made from the file's own: ".NAME.<suffix>" beside it. A long name
// is cut so that the result stays within the host's limit for one name.
// `folder` and `own_name`, when given, receive the folder and the name.
std::string beside(const std::string& file_host_path, const std::string& suffix,
                   std::string* folder = nullptr,
                   std::string* own_name = nullptr) {
  const host::PathParts parts = host::split(file_host_path);
  std::string own(1, '.');
  own.append(parts.name, 0, 64).append(suffix);
  if (folder != nullptr) {
    *folder = parts.dir.empty() ? std::string(".") : parts.dir;
  }
  if (own_name != nullptr) *own_name = own;
  return host_join(parts.dir, own);
}

// A time in seconds for the operator: "10 s", "0.25 s".
std::string seconds_text(std::chrono::milliseconds time) {
  const std::int64_t ms = std::max<std::int64_t>(time.count(), 0);
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text.append(1, '.').append(fraction);
  }
  return text + " s";
}

// Calls `attempt` until it says it is finished (returns true), pausing
// `pause_ms` between calls, or until writers_lock_wait has passed since the
// first call (the last pause cut to reach it). True when `attempt`
// finished, false when the time ran out first.
template <typename Attempt>
bool within_writers_wait(std::int64_t pause_ms, Attempt attempt) {
  constexpr std::int64_t kNanosecondsPerMs = 1000000;
  const std::int64_t limit = writers_lock_wait.count() * kNanosecondsPerMs;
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

// Takes the lock through the open lock file `file` at `path` (named
// `name` for the operator), trying again after a short pause while another
// holds it, until writers_lock_wait has passed.
Status take_turn(File& file, const std::string& path, const std::string& name) {
  // Short enough that a writer's turn comes soon after the last one ends,
  // long enough that waiting costs next to nothing.
  constexpr std::int64_t kPauseMs = 5;
  Status turn = Done{};
  const bool finished = within_writers_wait(kPauseMs, [&] {
    const host::HostResult<host::Turn> locked = host::try_lock(file);
    if (!locked) {
      turn = Failure::described(
          "", "cannot lock " + path + ": " + host::reason(locked.failure()));
      return true;
    }
    return *locked == host::Turn::kTaken;
  });
  if (!finished) {
    return Failure::described("", "another writer has held " + name + " for " +
                                      seconds_text(writers_lock_wait));
  }
  return turn;
}

// Renames `temp` over `target`, trying again after a short pause while
// the host says the target is busy (another process has it open in a way
// that keeps it from being replaced), until writers_lock_wait has passed.
// Gives the last try's result.
Result<Done, host::RenameFailure> rename_within_wait(
    const std::string& temp, const std::string& target) {
  constexpr std::int64_t kPauseMs = 2;
  Result<Done, host::RenameFailure> renamed = host::rename_over(temp, target);
  if (renamed || !renamed.failure().busy) return renamed;
  within_writers_wait(kPauseMs, [&] {
    renamed = host::rename_over(temp, target);
    return renamed || !renamed.failure().busy;
  });
  return renamed;
}

// The random part of the temporary file's name, so that no one can create
// it beforehand; the host's error when its random source has none.
host::HostResult<std::string> random_suffix() {
  if (std::optional<std::string> suffix = random_name_suffix()) {
    return std::move(*suffix);
  }
  return host::random_source_error();
}

}  // namespace

std::uint32_t writers_lock_mode(std::uint32_t file_mode) {
  // Read and write of owner (0600) and group (0060).
  constexpr std::uint32_t kOwnerAndGroup = 0660;
  return file_mode & kOwnerAndGroup;
}

Status FileLock::acquire(const std::string& file_host_path) {
  release();
  std::string name;
  const std::string path = beside(file_host_path, ".lock", nullptr, &name);
  // The lock file takes its access from the file, when there is one yet.
  const host::HostResult<host::Inspection> file = host::inspect(file_host_path);
  const host::Target* known = file && file->regular ? &file->target : nullptr;
  host::HostResult<File> opened = take_step(
      ReplaceStep::kLock, [&] { return host::open_lock(path, known); });
  if (!opened) {
    return Failure::described(
        "", "cannot lock " + path + ": " + host::reason(opened.failure()));
  }
  if (Status turn = take_turn(*opened, path, name); !turn) return turn;
  lock_file_ = std::move(*opened);
  return Done{};
}

void FileLock::release() {
  if (lock_file_.is_open()) host::unlock(lock_file_);
}

Status FileReplacement::start(const std::string& target_host_path) {
  abandon();
  const std::string cannot_inspect = "cannot inspect " + target_host_path;
  host::HostResult<std::string> resolved = host::resolve(target_host_path);
  if (!resolved) {
    return Failure::described(
        "", cannot_inspect + ": " + host::reason(resolved.failure()));
  }
  target_ = std::move(*resolved);
  if (host::HostStatus writable = host::may_write(target_); !writable) {
    return Failure::described("", target_host_path +
                                      " may not be written by this user: " +
                                      host::reason(writable.failure()));
  }

  // The name is random, so a clash means someone got there first; a few
  // fresh names are tried before giving up.
  std::string folder;
  const std::string stem = beside(target_, ".", &folder);
  host::Error error = 0;
  bool created = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (step_fails(ReplaceStep::kCreate)) {
      error = host::injected_error();
      break;
    }
    host::HostResult<std::string> suffix = random_suffix();
    if (!suffix) {
      error = suffix.failure();
      break;
    }
    temp_ = stem + *suffix + ".tmp";
    Result<File, host::CreateFailure> file = host::create_temp(temp_);
    if (file) {
      file_ = std::move(*file);
      created = true;
      break;
    }
    error = file.failure().error;
    if (!file.failure().name_taken) break;
  }
  if (!created) {
    temp_.clear();
    return Failure::described("", "cannot create a temporary file in " +
                                      folder + ": " + host::reason(error));
  }
  active_ = true;

  // Nothing more is learnt of the file before the lock is held: a writer
  // before this one may be putting a new version in place. (Taken once the
  // temporary file is there, so that a folder that refuses new files says
  // so as such.)
  if (Status locked = lock_.acquire(target_); !locked) {
    return fail(locked.failure().detail);
  }

  const host::HostResult<host::Inspection> inspected =
      take_step(ReplaceStep::kInspect, [&] { return host::inspect(target_); });
  if (!inspected) {
    return fail(cannot_inspect + ": " + host::reason(inspected.failure()));
  }
  if (!inspected->regular) {
    return fail(target_host_path + " is not a regular file");
  }
  const host::Target& target = inspected->target;
  target_ = target.path;

  const Result<Done, host::MetadataFailure> copied = take_step(
      ReplaceStep::kSetMode, [&] { return host::copy_metadata(file_, target); },
      host::MetadataFailure{host::injected_error(), ""});
  if (!copied && !copied.failure().lost_group.empty()) {
    return fail("the new file cannot keep the group " +
                copied.failure().lost_group + " of " + target_host_path +
                ", whose members would lose their access: " +
                host::reason(copied.failure().error));
  }
  if (!copied) {
    return fail(std::string("cannot set ") + host::kKeptMetadata + " of " +
                temp_ + ": " + host::reason(copied.failure().error));
  }
  return Done{};
}

Failure FileReplacement::fail(std::string message) {
  abandon();
  return Failure::described("", std::move(message));
}

Status FileReplacement::write(std::string_view data) {
  if (!active_) return Failure::described("", "no replacement in progress");
  if (host::HostStatus written =
          take_step(ReplaceStep::kWrite,
                    [&] { return or_last_error(file_.write_all(data).ok()); });
      !written) {
    return fail("cannot write " + temp_ + ": " +
                host::reason(written.failure()));
  }
  return Done{};
}

Status FileReplacement::commit() {
  if (!active_) return Failure::described("", "no replacement in progress");
  if (host::HostStatus synced = take_step(
          ReplaceStep::kSync, [&] { return or_last_error(file_.sync().ok()); });
      !synced) {
    return fail("cannot flush " + temp_ + ": " +
                host::reason(synced.failure()));
  }
  if (host::HostStatus closed = take_step(
          ReplaceStep::kClose, [&] { return host::close_temp(file_); });
      !closed) {
    return fail("cannot close " + temp_ + ": " +
                host::reason(closed.failure()));
  }
  const std::string failed_rename = "cannot rename " + temp_ + " to " + target_;
  const Result<Done, host::RenameFailure> renamed = take_step(
      ReplaceStep::kRename, [&] { return rename_within_wait(temp_, target_); },
      host::RenameFailure{host::injected_error()});
  if (!renamed && !renamed.failure().target_lost) {
    return fail(failed_rename + ": " + host::reason(renamed.failure().error));
  }
  // The temporary file is no longer to be removed: it is the file now, or,
  // when the rename lost the file's name, all there is of it.
  Status committed = Done{};
  if (!renamed) {
    committed = Failure::described(
        "", failed_rename + ": " + host::reason(renamed.failure().error) +
                "; the new content is in " + temp_);
  }
  active_ = false;
  temp_.clear();
  lock_.release();
  return committed;
}

void FileReplacement::abandon() {
  if (active_) {
    host::remove_temp(file_, temp_);
    temp_.clear();
    active_ = false;
  }
  lock_.release();
}

}  // namespace vornakel::platform
