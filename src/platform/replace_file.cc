#include "platform/replace_file.h"

#include <cstddef>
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

// Takes one host step: `run` does it and gives true, or false with the
// host's error in `error`. The test hook may fail the step instead, with
// the error that injected faults read as.
template <typename Run>
bool take_step(ReplaceStep step, host::Error& error, Run run) {
  if (step_fails(step)) {
    error = host::injected_error();
    return false;
  }
  return run();
}

// For a step that is a call on an open file: the host's error of the call
// that just failed is asked at once, before anything else can touch it.
bool or_last_error(bool done, host::Error& error) {
  if (!done) error = host::last_error();
  return done;
}

// Names made from the file's own: ".NAME.<suffix>" beside it. A long name
// is cut so that the result stays within the host's limit for one name.
std::string beside(const std::string& file_host_path, const std::string& suffix,
                   std::string* folder = nullptr) {
  std::string dir;
  std::string name;
  host::split(file_host_path, dir, name);
  std::string own(1, '.');
  own.append(name, 0, 64).append(suffix);
  if (folder != nullptr) *folder = dir.empty() ? std::string(".") : dir;
  return host_join(dir, own);
}

// 16 hex digits from the host's random source, so that no one can create
// the temporary file's name beforehand.
bool random_suffix(std::string& suffix, host::Error& error) {
  unsigned char bytes[8];
  if (!host::random_bytes(bytes, sizeof bytes, error)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  suffix.clear();
  for (const unsigned char byte : bytes) {
    suffix.push_back(kHex[byte >> 4]);
    suffix.push_back(kHex[byte & 0x0F]);
  }
  return true;
}

}  // namespace

Status FileLock::acquire(const std::string& file_host_path) {
  release();
  const std::string path = beside(file_host_path, ".lock");
  host::Error error = 0;
  if (!take_step(ReplaceStep::kLock, error,
                 [&] { return host::lock(path, lock_file_, error); })) {
    return Failure::described(
        "", "cannot lock " + path + ": " + host::reason(error));
  }
  return Done{};
}

void FileLock::release() {
  if (lock_file_.is_open()) host::unlock(lock_file_);
}

Status FileReplacement::start(const std::string& target_host_path) {
  abandon();
  host::Error error = 0;
  const std::string cannot_inspect = "cannot inspect " + target_host_path;
  if (!host::resolve(target_host_path, target_, error)) {
    return Failure::described("", cannot_inspect + ": " + host::reason(error));
  }
  if (!host::may_write(target_, error)) {
    return Failure::described(
        "", target_host_path +
                " may not be written by this user: " + host::reason(error));
  }

  // The name is random, so a clash means someone got there first; a few
  // fresh names are tried before giving up.
  std::string folder;
  const std::string stem = beside(target_, ".", &folder);
  host::Created created = host::Created::kFailed;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string suffix;
    if (step_fails(ReplaceStep::kCreate)) {
      error = host::injected_error();
      break;
    }
    if (!random_suffix(suffix, error)) break;
    temp_ = stem + suffix + ".tmp";
    created = host::create_temp(temp_, file_, error);
    if (created != host::Created::kNameTaken) break;
  }
  if (created != host::Created::kCreated) {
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

  host::Target target;
  host::Inspection inspection = host::Inspection::kFailed;
  if (!take_step(ReplaceStep::kInspect, error, [&] {
        inspection = host::inspect(target_, target, error);
        return inspection != host::Inspection::kFailed;
      })) {
    return fail(cannot_inspect + ": " + host::reason(error));
  }
  if (inspection == host::Inspection::kNotRegular) {
    return fail(target_host_path + " is not a regular file");
  }
  target_ = target.path;

  if (!take_step(ReplaceStep::kSetMode, error,
                 [&] { return host::copy_metadata(file_, target, error); })) {
    return fail(std::string("cannot set ") + host::kKeptMetadata + " of " +
                temp_ + ": " + host::reason(error));
  }
  return Done{};
}

Failure FileReplacement::fail(std::string message) {
  abandon();
  return Failure::described("", std::move(message));
}

Status FileReplacement::write(std::string_view data) {
  if (!active_) return Failure::described("", "no replacement in progress");
  host::Error error = 0;
  if (!take_step(ReplaceStep::kWrite, error, [&] {
        return or_last_error(file_.write_all(data).ok(), error);
      })) {
    return fail("cannot write " + temp_ + ": " + host::reason(error));
  }
  return Done{};
}

Status FileReplacement::commit() {
  if (!active_) return Failure::described("", "no replacement in progress");
  host::Error error = 0;
  if (!take_step(ReplaceStep::kSync, error,
                 [&] { return or_last_error(file_.sync(), error); })) {
    return fail("cannot flush " + temp_ + ": " + host::reason(error));
  }
  if (!take_step(ReplaceStep::kClose, error,
                 [&] { return host::close_temp(file_, error); })) {
    return fail("cannot close " + temp_ + ": " + host::reason(error));
  }
  const std::string failed_rename = "cannot rename " + temp_ + " to " + target_;
  host::Renamed renamed = host::Renamed::kFailed;
  if (!take_step(ReplaceStep::kRename, error,
                 [&] {
                   renamed = host::rename_over(temp_, target_, error);
                   return renamed == host::Renamed::kDone;
                 }) &&
      renamed == host::Renamed::kFailed) {
    return fail(failed_rename + ": " + host::reason(error));
  }
  // The temporary file is no longer to be removed: it is the file now, or,
  // when the rename lost the file's name, all there is of it.
  Status committed = Done{};
  if (renamed == host::Renamed::kFailedTempKept) {
    committed =
        Failure::described("", failed_rename + ": " + host::reason(error) +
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
