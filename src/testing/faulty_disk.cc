/*
 * Calls go through take(), except unlock() and writers_wait(): it records the call, weighs it
 * against the faults set, and decides whether the call fails, is shortened or goes on to the inner
 * Disk. Beside that runs a model of what a power loss would leave. A node is an index into
 * flushed_; names_ maps paths to nodes as they are now, durable_names_ as a crash would leave
 * them. learn() has to see a path before a call changes it; then sync() updates the flushed
 * content, sync_folder() the durable names, and restart() rewrites the real files from both. This
 * bookkeeping calls inner_ directly, so it is neither counted nor made to fail.
 */
#include "testing/faulty_disk.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/file.h"
#include "platform/host_path.h"

namespace vornakel::testing {

namespace {

// The folder of `path`, as sync_folder() is asked for it ("." for none).
std::string folder_of(const std::string& path) {
  // A bare name such as "A" has no folder part and gives ".", the same text that sync_folder()
  // makes of an empty path, so that the two compare equal.
  std::string dir = platform::split_host_path(path).dir;
  return dir.empty() ? std::string(".") : dir;
}

// The whole content of the file at `path`; nullopt when it cannot be read.
std::optional<std::string> read_whole(platform::Disk& disk,
                                      const std::string& path) {
  Result<platform::File> file = disk.open(path, platform::OpenMode::kRead);
  if (!file) return std::nullopt;
  std::string content;
  char buffer[4096];
  std::uint64_t offset = 0;
  for (;;) {
    // A short read is no end of file; only a count of 0 is. The content is appended by count, so
    // zero bytes in it are kept.
    const Result<std::size_t> n = file->read_at(buffer, sizeof buffer, offset);
    if (!n) return std::nullopt;
    if (*n == 0) return content;
    content.append(buffer, *n);
    offset += *n;
  }
}

// The whole content of the open file `handle`, read at offsets; nullopt
// when it cannot be read.
std::optional<std::string> read_through(platform::Disk& disk,
                                        std::intptr_t handle) {
  std::string content;
  char buffer[4096];
  for (;;) {
    // The bytes gathered so far are also the next offset, so no separate counter is needed.
    const Result<std::size_t> n =
        disk.read(handle, buffer, sizeof buffer, content.size());
    if (!n) return std::nullopt;
    if (*n == 0) return content;
    content.append(buffer, *n);
  }
}

// True for the questions, which change nothing.
bool is_question(DiskCall call) { return call < DiskCall::kOpen; }

}  // namespace

void FaultyDisk::fail(DiskCall call, std::string path_part, int nth,
                      int error) {
  faults_.push_back({call, std::move(path_part), nth, Action::kFail, error});
}

void FaultyDisk::shorten_write(std::string path_part, int nth,
                               std::size_t bytes) {
  Fault fault{DiskCall::kWrite, std::move(path_part), nth, Action::kShorten};
  // A limit of 0 becomes 1, so a shortened write of some data still makes progress and a caller
  // that loops over the rest can end.
  fault.bytes = std::max<std::size_t>(bytes, 1);
  faults_.push_back(fault);
}

void FaultyDisk::crash_at(DiskCall call, std::string path_part, int nth) {
  faults_.push_back({call, std::move(path_part), nth, Action::kCrash});
}

int FaultyDisk::calls(DiskCall call, std::string_view path_part) const {
  // Calls that failed are counted too, since take() records a call before it judges it. An empty
  // `path_part` is found in any path, even an empty one.
  const auto& kept = is_question(call) ? asked_ : made_;
  return static_cast<int>(
      std::count_if(kept.begin(), kept.end(), [&](const auto& made) {
        return made.first == call &&
               made.second.find(path_part) != std::string::npos;
      }));
}

FaultyDisk::Verdict FaultyDisk::take(DiskCall call, const std::string& path) {
  // The hook runs before faults and the crash flag are looked at, so a crash() or a new fault made
  // inside it already applies to this very call.
  if (before_call) before_call(call, path);
  const bool question = is_question(call);
  (question ? asked_ : made_).emplace_back(call, path);
  Verdict verdict;
  for (Fault& fault : faults_) {
    // The order of these tests matters: `seen` goes up only when both call and path match. With
    // fail(kWrite, "B", 2), writes to B, A and B take it to 1, leave it at 1, then take it to 2,
    // and the third write fails. Later matches count past `nth`, so a fault strikes once. kAny
    // matches everything but questions.
    if ((fault.call != call && (fault.call != DiskCall::kAny || question)) ||
        path.find(fault.path_part) == std::string::npos ||
        ++fault.seen != fault.nth) {
      continue;
    }
    // Several faults may strike the same call: their effects add up, and of two failures the one
    // set later gives the error.
    switch (fault.action) {
      case Action::kFail:
        verdict.fails = true;
        verdict.error = fault.error;
        break;
      case Action::kShorten:
        verdict.shortened = fault.bytes;
        break;
      case Action::kCrash:
        crashed_ = true;
        break;
    }
  }
  // Tested after the loop, so the call that sets off the crash fails as well, and EIO replaces the
  // error of any other fault.
  if (crashed_) {
    verdict.fails = true;
    verdict.error = EIO;
  }
  return verdict;
}

std::string FaultyDisk::path_of(std::intptr_t handle) const {
  const auto found = open_paths_.find(handle);
  // An unknown handle gives an empty path, which only faults with an empty `path_part` match.
  return found == open_paths_.end() ? std::string() : found->second;
}

platform::File FaultyDisk::adopt(platform::File file,
                                 const std::string& host_path) {
  // Only a regular file has the size its open found.
  const std::optional<std::uint64_t> size =
      file.is_regular() ? file.size_at_open() : std::nullopt;
  // release() hands the handle over, so the new File is the one that closes it, through this
  // double. What is needed from the old File is read before this.
  const std::intptr_t handle = file.release();
  open_paths_[handle] = host_path;
  // A path without a known node gets no entry, and sync() then records no content for that handle.
  if (const auto node = names_.find(host_path); node != names_.end()) {
    open_nodes_[handle] = node->second;
  }
  return platform::File(this, handle, size);
}

int FaultyDisk::new_node(std::string flushed) {
  // Entries are never taken out of flushed_, so node numbers stay valid and a durable name can
  // still refer to content that has since been replaced.
  flushed_.push_back(std::move(flushed));
  return static_cast<int>(flushed_.size()) - 1;
}

void FaultyDisk::learn(const std::string& host_path) {
  // A path known on either side is left as it is. Reading it again would take unflushed content
  // for flushed, or a removed name for one that never existed.
  if (names_.count(host_path) != 0 || durable_names_.count(host_path) != 0) {
    return;
  }
  std::optional<std::string> content = read_whole(inner_, host_path);
  if (!content) {
    // What is there but cannot be read (a folder, a FIFO) is not the
    // double's to put back; only a missing name is noted as missing.
    if (!inner_.kind(host_path)) {
      durable_names_.emplace(host_path, std::nullopt);
    }
    return;
  }
  const int node = new_node(std::move(*content));
  // Content found at first sight counts as flushed, so both maps start at the same node.
  names_[host_path] = node;
  durable_names_[host_path] = node;
}

Result<std::vector<std::string>> FaultyDisk::list(
    const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kList, host_path); verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  return inner_.list(host_path);
}

Result<platform::EntryKind> FaultyDisk::kind(const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kKind, host_path); verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  return inner_.kind(host_path);
}

std::optional<std::string> FaultyDisk::real_path(const std::string& host_path) {
  if (take(DiskCall::kRealPath, host_path).fails) return std::nullopt;
  return inner_.real_path(host_path);
}

Result<std::string> FaultyDisk::resolve(const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kResolve, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  return inner_.resolve(host_path);
}

Status FaultyDisk::may_write(const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kMayWrite, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  return inner_.may_write(host_path);
}

std::optional<std::string> FaultyDisk::drive_root(char drive) {
  if (take(DiskCall::kDriveRoot, std::string(1, drive)).fails) {
    return std::nullopt;
  }
  return inner_.drive_root(drive);
}

bool FaultyDisk::random_bytes(unsigned char* bytes, std::size_t size) {
  if (take(DiskCall::kRandomBytes, "").fails) return false;
  return inner_.random_bytes(bytes, size);
}

Result<platform::File> FaultyDisk::open(const std::string& host_path,
                                        platform::OpenMode mode) {
  if (const Verdict verdict = take(DiskCall::kOpen, host_path); verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  // This must come before the inner open: afterwards a file just created would look like one that
  // had been there all along and would survive a crash.
  learn(host_path);
  Result<platform::File> file = inner_.open(host_path, mode);
  if (!file) return file;
  if (mode == platform::OpenMode::kCreate ||
      mode == platform::OpenMode::kReplacement) {
    // The new node starts with empty flushed content, while durable_names_ still holds the old
    // state. If only the folder is then flushed, a crash leaves the file there but empty; if
    // nothing is flushed, what was there before comes back.
    names_[host_path] = new_node("");
  }
  const bool unnamed = mode == platform::OpenMode::kUnnamed ||
                       mode == platform::OpenMode::kUnnamedReplacement;
  platform::File adopted = adopt(std::move(*file), host_path);
  // Its node is the file's own until give_name() names it.
  if (unnamed) open_nodes_[adopted.native_handle()] = new_node("");
  return adopted;
}

Result<platform::File> FaultyDisk::open_lock(const std::string& host_path,
                                             const platform::FileFacts* file) {
  if (const Verdict verdict = take(DiskCall::kOpenLock, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  Result<platform::File> opened = inner_.open_lock(host_path, file);
  if (!opened) return opened;
  return adopt(std::move(*opened), host_path);
}

Result<platform::FileFacts> FaultyDisk::inspect(const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kInspect, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  return inner_.inspect(host_path);
}

Result<platform::FileIdentity> FaultyDisk::identify(
    const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kIdentify, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  return inner_.identify(host_path);
}

Status FaultyDisk::rename(const std::string& from, const std::string& to) {
  // Faults and records go by the target path; `from` is not matched.
  if (const Verdict verdict = take(DiskCall::kRename, to); verdict.fails) {
    return Failure::host(to, verdict.error);
  }
  learn(from);
  learn(to);
  Status renamed = inner_.rename(from, to);
  if (renamed) {
    if (const auto node = names_.find(from); node != names_.end()) {
      // Only the current names move. Say TEMP is node 0 with "new" flushed and FILE is node 1 with
      // "old": FILE now maps to 0, but durably still to 1, so a crash before sync_folder() brings
      // "old" back.
      names_[to] = node->second;
      names_.erase(from);
    }
  }
  return renamed;
}

Status FaultyDisk::link(const std::string& from, const std::string& to) {
  if (const Verdict verdict = take(DiskCall::kLink, to); verdict.fails) {
    return Failure::host(to, verdict.error);
  }
  learn(from);
  learn(to);
  Status linked = inner_.link(from, to);
  if (linked) {
    if (const auto node = names_.find(from); node != names_.end()) {
      // Both names share one node, so a sync() through either updates the flushed content of both.
      names_[to] = node->second;
    }
  }
  return linked;
}

Status FaultyDisk::give_name(std::intptr_t handle,
                             const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kGiveName, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  learn(host_path);
  Status named = inner_.give_name(handle, host_path);
  if (named) {
    if (const auto node = open_nodes_.find(handle); node != open_nodes_.end()) {
      // The node brings along what was flushed before it had a name: a file written and synced
      // while unnamed needs only its folder flushed to outlast a crash.
      names_[host_path] = node->second;
    }
  }
  return named;
}

Status FaultyDisk::remove(const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kRemove, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  learn(host_path);
  Status removed = inner_.remove(host_path);
  // The durable name stays until the folder is flushed, so a crash before that brings the file
  // back.
  if (removed) names_.erase(host_path);
  return removed;
}

Status FaultyDisk::sync_folder(const std::string& host_path) {
  if (const Verdict verdict = take(DiskCall::kSyncFolder, host_path);
      verdict.fails) {
    return Failure::host(host_path, verdict.error);
  }
  Status synced = inner_.sync_folder(host_path);
  if (!synced) return synced;
  const std::string folder = host_path.empty() ? std::string(".") : host_path;
  // Names already known durably take their current state, and those now gone become nullopt. Other
  // folders are untouched: after a move between folders with only the target's flushed, a crash
  // leaves the file under both names. Folders are compared as text, so the spelling must agree
  // with that of folder_of().
  for (auto& [name, node] : durable_names_) {
    if (folder_of(name) != folder) continue;
    const auto now = names_.find(name);
    node = now == names_.end() ? std::nullopt : std::optional(now->second);
  }
  // Adds current names with no durable entry yet, such as a file created where learn() had found
  // something it could not read.
  for (const auto& [name, node] : names_) {
    if (folder_of(name) == folder) durable_names_[name] = node;
  }
  return synced;
}

Result<std::size_t> FaultyDisk::read(std::intptr_t handle, void* buffer,
                                     std::size_t size,
                                     std::optional<std::uint64_t> offset) {
  if (const Verdict verdict = take(DiskCall::kRead, path_of(handle));
      verdict.fails) {
    // Failures of calls on a handle carry an empty path, unlike those of calls by name.
    return Failure::host(std::string(), verdict.error);
  }
  return inner_.read(handle, buffer, size, offset);
}

Result<std::size_t> FaultyDisk::write(std::intptr_t handle,
                                      std::string_view data,
                                      std::optional<std::uint64_t> offset) {
  const Verdict verdict = take(DiskCall::kWrite, path_of(handle));
  if (verdict.fails) return Failure::host(std::string(), verdict.error);
  if (verdict.shortened) {
    // The inner disk gets only the front of the data and its own count is returned: with a limit
    // of 3, "hello" goes on as "hel".
    data = data.substr(0, std::min(data.size(), *verdict.shortened));
  }
  return inner_.write(handle, data, offset);
}

std::optional<std::uint64_t> FaultyDisk::size(std::intptr_t handle) {
  if (take(DiskCall::kSize, path_of(handle)).fails) return std::nullopt;
  return inner_.size(handle);
}

Status FaultyDisk::sync(std::intptr_t handle) {
  const std::string path = path_of(handle);
  if (const Verdict verdict = take(DiskCall::kSync, path); verdict.fails) {
    return Failure::host(std::string(), verdict.error);
  }
  Status synced = inner_.sync(handle);
  if (!synced) return synced;
  // The node's content now is what its name holds, wherever it lies; a
  // file that has no name yet is read through its handle.
  const auto node = open_nodes_.find(handle);
  if (node == open_nodes_.end()) return synced;
  // The file may have been renamed since it was opened, so its node is looked up rather than its
  // opening path. If the content cannot be read back, the earlier flushed content stays.
  for (const auto& [name, named] : names_) {
    if (named != node->second) continue;
    if (std::optional<std::string> content = read_whole(inner_, name)) {
      flushed_[static_cast<std::size_t>(named)] = std::move(*content);
    }
    return synced;
  }
  if (std::optional<std::string> content = read_through(inner_, handle)) {
    flushed_[static_cast<std::size_t>(node->second)] = std::move(*content);
  }
  return synced;
}

Status FaultyDisk::keep_facts(std::intptr_t handle,
                              const platform::FileFacts& facts) {
  if (const Verdict verdict = take(DiskCall::kKeepFacts, path_of(handle));
      verdict.fails) {
    return Failure::host(std::string(), verdict.error);
  }
  return inner_.keep_facts(handle, facts);
}

Status FaultyDisk::close(std::intptr_t handle) {
  // The path is needed to match faults, so this comes before the handle is forgotten. Both entries
  // must go, since the system may give the same handle number to a later open.
  const Verdict verdict = take(DiskCall::kClose, path_of(handle));
  open_paths_.erase(handle);
  open_nodes_.erase(handle);
  // The handle is given back in any case, as the system does when a
  // program ends.
  Status closed = inner_.close(handle);
  if (verdict.fails) return Failure::host(std::string(), verdict.error);
  return closed;
}

Result<bool> FaultyDisk::try_lock(std::intptr_t handle) {
  if (const Verdict verdict = take(DiskCall::kTryLock, path_of(handle));
      verdict.fails) {
    return Failure::host(std::string(), verdict.error);
  }
  return inner_.try_lock(handle);
}

// There is no DiskCall for this, so it is not recorded, cannot be made to fail and still works
// after a crash.
void FaultyDisk::unlock(std::intptr_t handle) { inner_.unlock(handle); }

void FaultyDisk::restart() {
  std::set<std::string> seen;
  // Either map can hold names that the other lacks: files created but not durable, or durable ones
  // since removed.
  for (const auto& entry : names_) seen.insert(entry.first);
  for (const auto& entry : durable_names_) seen.insert(entry.first);
  for (const std::string& name : seen) {
    // Removing comes first, so that a name with no durable entry is simply gone; the others are
    // then made anew with their flushed content. It all goes through inner_, because crashed_ is
    // still set and the double's own calls would fail.
    inner_.remove(name);
    const auto durable = durable_names_.find(name);
    if (durable == durable_names_.end() || !durable->second) continue;
    Result<platform::File> file =
        inner_.open(name, platform::OpenMode::kCreate);
    if (!file) continue;
    file->write_all(flushed_[static_cast<std::size_t>(*durable->second)]);
    file->close();
  }
  // After the restart the durable names are the current ones. The records behind calls() and
  // made() are kept, so counts run on across it.
  names_.clear();
  for (const auto& [name, node] : durable_names_) {
    if (node) names_[name] = *node;
  }
  faults_.clear();
  crashed_ = false;
}

}  // namespace vornakel::testing
