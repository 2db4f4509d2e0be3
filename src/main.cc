// vornakel: writes the BBS's current caller into FrontDoor's LASTCALL.FD.
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // Comes before anything opens a file: were descriptor 1 closed at the start, a file could take
  // its place and receive the program's output.
  if (!vornakel::platform::prepare_process()) return vornakel::kRunStopped;
  const std::vector<std::string> arguments =
      vornakel::platform::program_arguments(argc, argv);
  vornakel::platform::SystemEnvironment env;
  vornakel::platform::SystemClock clock;
  vornakel::platform::SystemConsole console;
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  const int status = vornakel::run_vornakel(
      vornakel::platform::own_program_path(argv0), arguments, env, clock,
      console, vornakel::platform::started_through_path(argv0),
      vornakel::platform::host_disk());
  // Held output is then written by the console's destructor, and a failed write leaves the status
  // as it is.
  if (!vornakel::asks_for_report(arguments)) return status;
  // Here a failed write turns status 0 into kRunStopped.
  return console.finish("vornakel", status, vornakel::kRunStopped);
}
