// Replacing the whole content of an existing file in one step: the new
// content goes to a temporary file beside it, which is flushed to the disk
// and then renamed over the file. Until that rename the file is untouched;
// after it the file holds the new content in full. A crash in between leaves
// at worst a stray temporary file (".NAME.<16 hex digits>.tmp" in the file's
// folder), never a damaged file.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace vornakel::platform {

// The host steps of a replacement, in the order they are taken.
enum class ReplaceStep {
  kInspect,  // find the file behind the path, its type and permission bits
  kCreate,   // create the temporary file
  kSetMode,  // give it the file's permission bits
  kWrite,    // one write of new content (there may be many)
  kSync,     // flush it to the disk
  kClose,    // close it
  kRename,   // rename it over the file
};

// Lets tests make a step fail as the host would. When set, it is asked
// before each step; true makes that step fail. Every host implementation
// consults it; the programs never set it.
using ReplaceFaultHook = bool (*)(ReplaceStep step);
inline ReplaceFaultHook replace_fault_hook = nullptr;

inline bool replace_step_fails(ReplaceStep step) {
  return replace_fault_hook != nullptr && replace_fault_hook(step);
}

// One replacement of a file's content. Abandoned (temporary file removed)
// when it goes out of scope before commit() succeeded.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing the existing regular file at `target_host_path`. A
  // symbolic link is followed, so the file it names is replaced and the link
  // stays. The temporary file is created exclusively, under a name no one
  // can predict, in the file's own folder, with the file's permission bits
  // (and, where the host allows it, its owner and group). False when any of
  // that fails; error() then says why and nothing is left behind.
  bool start(const std::string& target_host_path);

  // Appends `data` to the new content. False on an error; the replacement
  // is then abandoned. Requires a started replacement.
  bool write(std::string_view data);

  // Flushes and closes the new content and renames it over the file. True
  // when the file now holds the new content. False when a step failed; the
  // file is then as it was and the temporary file is removed.
  bool commit();

  // Stops an unfinished replacement: the temporary file is closed and
  // removed. Does nothing when none is in progress.
  void abandon();

  // Why the last step failed, for a message to the operator.
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string message);
  // The host's reason for the call that just failed, or the reason a fault
  // injected by the test hook reads as.
  static std::string host_reason(bool injected);
  // Puts the flushed and closed temporary file in the target's place; true
  // when the target now holds the new content. The host's own step.
  bool rename_into_place();

  File file_;
  std::string target_;
  std::string temp_;
  std::string error_;
  bool active_ = false;
};

// Removes the file at `host_path`. False when it could not be removed.
bool remove_host_file(const std::string& host_path);

}  // namespace vornakel::platform
