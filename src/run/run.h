// One run of the program, from the banner to the exit status. Everything it
// needs from the host comes in, so a test can fix the time, the
// environment and the console.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/environment.h"

namespace vornakel {

// Runs the whole job for one node: `program_path` is the running program's
// own file, `arguments` those after the program name; `found_through_path`
// when the program was started by its bare name and found through PATH.
// The job's files are opened and written through `disk`. Returns the exit
// status: 0 when the job was done, 2 when something stopped it.
int run_vornakel(const std::string& program_path,
                 const std::vector<std::string>& arguments,
                 const platform::Environment& env, platform::Clock& clock,
                 platform::Console& console, bool found_through_path,
                 platform::Disk& disk);

// True when `arguments` ask for the help, the version or the dry run:
// what is printed then is the answer, and a line of it that is lost is a
// failure. A run's own console lines are not.
bool asks_for_report(const std::vector<std::string>& arguments);

}  // namespace vornakel
