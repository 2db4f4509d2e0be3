// The exit statuses: one set for vornakel, one for its companion programs
// (vornakel-ini, vornakel-lastcall, vornakel-callers), each value named once.
#pragma once

namespace vornakel {

// What a run of vornakel ends with; its dry run (--check) too.
enum RunExit : int {
  kRunDone = 0,      // the record was written (--check: would be)
  kCheckWarned = 1,  // --check: a run would write it, with warnings
  kRunStopped = 2,   // something stopped the run
};

// What a companion program ends with.
enum ToolExit : int {
  kToolDone = 0,
  kToolFileFailure = 1,  // a file could not be read or written
  kToolUsage = 2,        // wrong usage
};

}  // namespace vornakel
