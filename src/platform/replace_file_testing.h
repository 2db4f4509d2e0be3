// For tests only: a hook that makes a step of a file replacement fail as
// the host would. The programs never include this.
#pragma once

#include <chrono>

namespace vornakel::platform {

// The steps of a replacement, in the order they are taken.
enum class ReplaceStep {
  kCreate,   // create the temporary file
  kLock,     // take the writers' lock beside the file
  kInspect,  // learn the file's type and permission bits
  kSetMode,  // give them to the temporary file
  kWrite,    // one write of new content (there may be many)
  kSync,     // flush it to the disk
  kClose,    // close it
  kRename,   // rename it over the file
};

// When set, it is asked before each step; true makes that step fail. Null
// unless a test sets it.
using ReplaceFaultHook = bool (*)(ReplaceStep step);
extern ReplaceFaultHook replace_fault_hook;

// How long a writer waits for the writers' lock: kWritersLockWait unless a
// test sets a shorter time, so that it need not wait the whole of it.
extern std::chrono::milliseconds writers_lock_wait;

}  // namespace vornakel::platform
