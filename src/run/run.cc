#include "run/run.h"

#include "common/text.h"
#include "config/basic_config.h"
#include "config/program_config.h"
#include "platform/file_system.h"
#include "run/activity_log.h"
#include "run/banner.h"
#include "run/run_state.h"
#include "run/switches.h"
#include "transfer/door_file.h"
#include "transfer/last_call_file.h"
#include "transfer/last_call_record.h"

namespace vornakel {

namespace {

constexpr std::size_t kMaxSfpathLength = 62;
constexpr const char* kTerminating = "VORNAKEL execution terminating\n";

// The host folder that would hold `path`, as it is named on disk, for the
// operator's hints; the path itself when no such folder is found.
std::string folder_for_hint(platform::FileSystem& fs, const std::string& path) {
  std::optional<std::string> folder = fs.parent_of(path);
  if (!folder) return path;
  return folder->empty() ? std::string("the current folder") : *folder;
}

// The configuration could not be loaded: the log is closed without an end
// line and the run stops. When the profile is missing, standard error says
// what to create.
int configuration_stop(const RunState& state, const std::string& default_ini,
                       platform::FileSystem& fs, ActivityLog& log,
                       platform::Console& console) {
  log.log_line("! Could not open OR error processing %s",
               state.ini_path.c_str());
  console.write_out("Could not open OR error processing " + state.ini_path +
                    "\n");
  console.write_out(kTerminating);
  log.close_activity_log();
  if (fs.find(state.ini_path)) return 2;
  if (state.ini_path == default_ini) {
    console.write_err("profile SFBBS.INI not found in " +
                      folder_for_hint(fs, state.ini_path) +
                      ": create it there, beside the program, or name one "
                      "with /C:path\n");
  } else {
    console.write_err("profile " + state.ini_path +
                      " not found: check the path given with /C:\n");
  }
  return 2;
}

// Opens LASTCALL.FD (it stays open in `state` until the end of the run),
// reads the door file and writes the record. Returns the exit status the
// transfer leaves.
int transfer_caller(const BasicConfig& basic, const ProgramConfig& program,
                    RunState& state, platform::FileSystem& fs,
                    platform::Clock& clock, ActivityLog& log,
                    platform::Console& console) {
  state.last_call = open_last_call(program, fs, log, console);
  state.last_call_open = state.last_call.is_open();
  if (!state.last_call_open) return 2;
  LastCallRecord record;
  if (read_door_file(basic, record, fs, log) != DoorFileResult::kRead) {
    return 2;
  }
  return write_last_call(record, state.last_call, clock, log, console) ? 0 : 2;
}

}  // namespace

void split_program_path(const std::string& program_path, RunState& state) {
  std::string_view rest = program_path;
  state.program_drive.clear();
  if (rest.size() >= 2 && rest[1] == ':') {
    state.program_drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  const std::size_t last = rest.find_last_of("\\/");
  state.program_dir = last == std::string_view::npos
                          ? std::string()
                          : std::string(rest.substr(0, last + 1));
}

int run_vornakel(const std::string& program_path,
                 const std::vector<std::string>& arguments,
                 const platform::Environment& env, platform::Clock& clock,
                 platform::Console& console) {
  console.write_out(banner_text());
  console.write_out("\n\nVORNAKEL execution beginning\n");

  if (std::optional<std::string> sfpath = env.get("SFPATH");
      sfpath && sfpath->size() > kMaxSfpathLength) {
    console.write_out("SFPATH variable too long - 62 character max\n");
    console.write_out(kTerminating);
    return 2;
  }

  RunState state;
  state.argument_count = arguments.size();
  split_program_path(program_path, state);
  const std::string base = state.program_drive + state.program_dir;
  const std::string default_ini = to_upper_ascii_copy(base + "SFBBS.INI");
  state.ini_path = default_ini;
  state.log_path = to_upper_ascii_copy(base + "VORNAKEL.LOG");

  platform::FileSystem fs(env, console);
  // The program's own folder is known exactly: its upper-cased name needs no
  // search through the folders above it.
  if (!state.program_dir.empty()) {
    fs.add_known_path(to_upper_ascii_copy(base), base);
  }
  ActivityLog log(clock);
  if (log.open_activity_log(state.log_path, fs) != 0) {
    console.write_out("Could not open VORNAKEL.LOG\n");
    console.write_out(kTerminating);
    console.write_err("VORNAKEL.LOG cannot be created or opened in " +
                      folder_for_hint(fs, state.log_path) +
                      ": the program keeps its log in its own folder, which "
                      "must be writable\n");
    return 2;
  }

  if (state.argument_count > 0) apply_switches(arguments, state, log);
  if (state.argument_count == 0) {
    log.log_line("- Using VORNAKEL default configuration");
  } else {
    log.log_line("- Using VORNAKEL custom configuration");
  }
  log.log_line(">      VORNAKEL INI File: %s", state.ini_path.c_str());
  log.log_line(">            Node Number: %3d", int{state.node});

  BasicConfig basic;
  if (load_basic_config(state.node, state.ini_path, basic, fs, log, console) !=
      0) {
    return configuration_stop(state, default_ini, fs, log, console);
  }
  ProgramConfig program;
  if (load_program_config(state.ini_path, program, fs, log, console) != 0) {
    return configuration_stop(state, default_ini, fs, log, console);
  }

  state.exit_status =
      transfer_caller(basic, program, state, fs, clock, log, console);

  log.log_end();
  close_last_call(state.last_call, state.last_call_open);
  log.close_activity_log();
  console.write_out(kTerminating);
  return state.exit_status;
}

}  // namespace vornakel
