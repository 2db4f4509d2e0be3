// The dry run, `vornakel --check`: reads everything a real run would read,
// from the program's own place, writes nothing (no log, no record), and
// reports one item a line on standard output what it found and what a run
// would do.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/environment.h"

namespace vornakel {

// `arguments` are the others than "--check" (/N:node, /C:path);
// `found_through_path` as for run_vornakel; the files are read through
// `disk`. Returns 0 when a real run would
// write the record, 1 when it would but there are warnings, 2 when it
// would stop (the last line says why).
int check_vornakel(const std::string& program_path,
                   const std::vector<std::string>& arguments,
                   const platform::Environment& env, platform::Console& console,
                   bool found_through_path, platform::Disk& disk);

}  // namespace vornakel
