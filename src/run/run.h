// One run of the program, from the banner to the exit status, and its dry
// run. Everything they need from the host comes in, so a test can fix the
// time, the environment and the console.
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

// The dry run, `vornakel --check`: reads everything a real run would read,
// from the program's own place, writes nothing (no log, no record), and
// reports one item a line on standard output what it found and what a run
// would do. `arguments` are the others than "--check" (/N:node, /C:path);
// the rest as for run_vornakel. Returns 0 when a real run would write the
// record, 1 when it would but there are warnings, 2 when it would stop
// (the last line says why).
int check_vornakel(const std::string& program_path,
                   const std::vector<std::string>& arguments,
                   const platform::Environment& env, platform::Console& console,
                   bool found_through_path, platform::Disk& disk);

// The console banner shown at the start of every run (banner.cc): the
// clear-screen sequence followed by the framed banner, in code page 437
// bytes and ANSI colour sequences.
std::string banner_text();

// True when `arguments` ask for the help, the version or the dry run:
// what is printed then is the answer, and a line of it that is lost is a
// failure. A run's own console lines are not.
bool asks_for_report(const std::vector<std::string>& arguments);

}  // namespace vornakel
