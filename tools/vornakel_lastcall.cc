// vornakel-lastcall: shows the last caller recorded at the start of a
// LASTCALL.FD, for a person or (with --json) for a script.
#include <optional>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "transfer/last_call_view.h"
#include "usage_answer.h"

namespace vornakel {
namespace {

constexpr const char* kUsageText =
    "usage: vornakel-lastcall FILE [--json]\n"
    "       vornakel-lastcall -h | --help | --version\n"
    "\n"
    "Shows the last caller recorded at the start of FrontDoor's "
    "LASTCALL.FD:\n"
    "name, city, user number, security level, speed, node and call time.\n"
    "FILE is a host path or a DOS path such as C:\\FD\\LASTCALL.FD, where\n"
    "drive X: is the folder named by VORNAKEL_DRIVE_X; names are found in\n"
    "any letter case.\n"
    "\n"
    "  --json      one JSON object on one line instead of one field a line\n"
    "              (null when no caller was recorded yet)\n"
    "  --help, -h  this text, wherever it stands (before a --)\n"
    "  --version   the program's version\n"
    "\n"
    "A file that is no record (the log, a profile, a text) is told as\n"
    "what it looks like.\n"
    "\n"
    "Exit status: 0 shown; 1 the file is missing, unreadable, too short or\n"
    "holds no valid record; 2 wrong usage.\n";

// With no help, version or error set, `file` holds a value once parse_options() returns;
// show_last_call() dereferences it on the strength of that.
struct Options {
  bool help = false;
  bool version = false;
  bool json = false;
  std::optional<std::string> file;
  std::string error;  // set when the arguments cannot be used
};

// Goes through the words once, left to right, and stops at the first error, so one message is told
// however many words are wrong. For "A.FD --json B.FD", `file` becomes A.FD, `json` is set, and
// B.FD gives "more than one FILE given".
Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  // Help wherever it stands, whatever else is wrong.
  options.help = tools::asks_for_help(arguments, true);
  // Leaving here keeps `error` empty. usage_answer() looks at the error before the help flag, so
  // an error found further on would hide the help text.
  if (options.help) return options;
  bool only_files = false;  // after "--" every argument is a file name
  for (const std::string& argument : arguments) {
    // The length test makes a lone "-" a file name, and an empty argument too. After a "--"
    // nothing counts as an option: "-- --json" reads a file named --json, and a second "--" is
    // itself a name.
    const bool option =
        !only_files && argument.size() > 1 && argument[0] == '-';
    if (option && argument == "--") {
      only_files = true;
    } else if (option && argument == "--version") {
      options.version = true;
    } else if (option && argument == "--json") {
      options.json = true;
    } else if (option) {
      options.error = "unknown option " + argument;
    } else if (options.file) {
      options.error = "more than one FILE given";
    } else {
      options.file = argument;
    }
    if (!options.error.empty()) return options;
  }
  // --version needs no FILE, but it does not excuse an unknown option or a second FILE: those have
  // already returned with their error, which usage_answer() tells in place of the version.
  if (!options.version && !options.file) options.error = "no FILE given";
  return options;
}

int show_last_call(const std::vector<std::string>& arguments,
                   const platform::Environment& env,
                   platform::Console& console) {
  const Options options = parse_options(arguments);
  // Must come before `options.file` is used: help, the version and each usage error end here, and
  // in those cases `file` may be empty.
  if (const std::optional<int> answered =
          tools::usage_answer(console, "vornakel-lastcall", options.error,
                              options.help, options.version, kUsageText)) {
    return *answered;
  }
  platform::FileSystem fs(env, platform::host_disk());
  const Result<LastCallRecord> record = read_last_call_file(fs, *options.file);
  if (!record) {
    console.write_err("vornakel-lastcall: " +
                      last_call_file_problem(*options.file, record.failure()) +
                      "\n");
    return kToolFileFailure;
  }
  // Only the text form is told whether the console is a raw terminal; the JSON is made from the
  // record alone.
  console.write_out(options.json
                        ? last_call_json(*record)
                        : last_call_text(*record, console.is_raw_terminal()));
  return kToolDone;
}

}  // namespace
}  // namespace vornakel

int main(int argc, char** argv) {
  return vornakel::tools::run_tool(argc, argv, "vornakel-lastcall",
                                   vornakel::show_last_call);
}
