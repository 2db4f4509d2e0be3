// The exit statuses of the three programs.
#pragma once

namespace vornakel {

enum ExitStatus : int {
  kExitSuccess = 0,
  // vornakel-ini and vornakel-lastcall: a file could not be read or written.
  kExitFileFailure = 1,
  // vornakel --check: a run would write the record, with warnings.
  kExitWarnings = 1,
  // vornakel: something stopped the run. The tools: wrong usage.
  kExitFailure = 2,
  kExitUsage = 2,
};

}  // namespace vornakel
