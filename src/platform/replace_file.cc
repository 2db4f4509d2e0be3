#include "platform/replace_file.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/replace_file_host.h"
#include "platform/replace_file_testing.h"

namespace vornakel::platform {

ReplaceFaultHook replace_fault_hook = nullptr;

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
std::string beside(const std::string& file_host_path, const std::string& suffix,
                   std::string* folder = nullptr) {
  const host::PathParts parts = host::split(file_host_path);
  std::string own(1, '.');
  own.append(parts.name, 0, 64).append(suffix);
  if (folder != nullptr) {
    *folder = parts.dir.empty() ? std::string(".") : parts.dir;
  }
  return host_join(parts.dir, own);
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

Status FileLock::acquire(const std::string& file_host_path) {
  release();
  const std::string path = beside(file_host_path, ".lock");
  host::HostResult<File> locked =
      take_step(ReplaceStep::kLock, [&] { return host::lock(path); });
  if (!locked) {
    return Failure::described(
        "", "cannot lock " + path + ": " + host::reason(locked.failure()));
  }
  lock_file_ = std::move(*locked);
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

  if (host::HostStatus copied =
          take_step(ReplaceStep::kSetMode,
                    [&] { return host::copy_metadata(file_, target); });
      !copied) {
    return fail(std::string("cannot set ") + host::kKeptMetadata + " of " +
                temp_ + ": " + host::reason(copied.failure()));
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
          ReplaceStep::kSync, [&] { return or_last_error(file_.sync()); });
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
      ReplaceStep::kRename, [&] { return host::rename_over(temp_, target_); },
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
