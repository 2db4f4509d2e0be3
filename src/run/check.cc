#include <errno.h>

#include <optional>

#include "common/exit_status.h"
#include "common/log_sink.h"
#include "common/text.h"
#include "config/basic_config.h"
#include "platform/file_system.h"
#include "run/diagnostics.h"
#include "run/run.h"
#include "run/setup_sequence.h"
#include "run/switches.h"
#include "transfer/door_file.h"
#include "transfer/last_call_file.h"
#include "transfer/last_call_view.h"

namespace vornakel {

namespace {

std::string caller_text(const LastCallRecord& record) {
  return escape_control_bytes(record.name) + ", from " +
         escape_control_bytes(record.city) + ", user number " +
         std::to_string(record.user_number) + ", node " +
         std::to_string(record.node);
}

// The stages of a real run, in the order it takes them: of several reasons
// to stop, the report gives the one the run would meet first.
enum class Stage {
  kOutsideBbsFolder,
  kSfpath,
  kLog,
  kConfiguration,
  kLastCall,
  kDoorFile
};

class Report {
 public:
  // The report's items and its diagnostics go to standard output.
  Report(platform::Console& console, platform::FileSystem& file_system)
      : fs(file_system), diagnostics(console, file_system, true) {}

  void item(const std::string& text) { diagnostics.line(text); }

  // Warnings of a setup that a run would go through with.
  void warnings(const std::vector<std::string>& texts) {
    diagnostics.warnings(texts);
    warnings_ += texts.size();
  }

  void stop(Stage stage, const std::string& reason) {
    if (!stop_reason_ || stage < stop_stage_) {
      stop_reason_ = reason;
      stop_stage_ = stage;
    }
  }

  // The last line, and the answer for a script: 0 a run would write the
  // record, 1 it would but something above was warned of, 2 it would stop.
  int finish() {
    if (stop_reason_) {
      item("result: a run would stop: " + *stop_reason_);
      return kRunStopped;
    }
    if (warnings_ > 0) {
      item("result: a run would write the record, with " +
           count_of(warnings_, "warning") + " above");
      return kCheckWarned;
    }
    item("result: a run would write the record");
    return kRunDone;
  }

  platform::FileSystem& fs;
  Diagnostics diagnostics;

 private:
  std::optional<std::string> stop_reason_;
  Stage stop_stage_ = Stage::kDoorFile;
  std::size_t warnings_ = 0;
};

// A directory value as a report line shows it: in quotes when a blank at
// an end would not show.
std::string shown_value(const std::string& value) {
  return has_blank_at_an_end(value) ? "\"" + value + "\"" : value;
}

// Where a directory value of the profile came from, for its report line.
std::string origin_of(Profile& profile, const ProfileKey& key) {
  const std::string header = section_header(key.section);
  if (!profile.has_section(key.section)) {
    return "default: no section " + header;
  }
  if (!profile.find_value(key)) {
    return "default: " + header + " has no " + std::string(key.key) + " line";
  }
  return "from " + header;
}

// The file behind `dos_path`, or why there is none.
std::string found_text(const Result<std::string>& host) {
  return host ? *host : "not found: " + host.failure().describe();
}

// The log is judged by the open a run makes: what the run would refuse
// (a folder, a FIFO, a device other than the null device) is refused here
// too, and nothing is written.
void check_log(Report& report, const std::string& log_path) {
  platform::FileSystem& fs = report.fs;
  const std::string item = "log: " + log_path + " -> ";
  Result<platform::File> opened = fs.open_for_append(log_path);
  if (opened) {
    report.item(item + fs.shown_path(log_path) + " (exists, writable)");
    return;
  }
  const Failure& why = opened.failure();
  const bool missing = why.kind == Failure::Kind::kHostError &&
                       why.error_number == ENOENT && !fs.find(log_path);
  if (!missing) {
    report.item(item + why.describe());
    report.diagnostics.log_not_opened(why, log_path);
    report.stop(Stage::kLog, "VORNAKEL.LOG cannot be opened for appending");
    return;
  }
  Result<std::string> folder = fs.parent_of(log_path);
  if (!folder) {
    report.item(item + found_text(folder));
    report.stop(Stage::kLog, "VORNAKEL.LOG cannot be created");
    return;
  }
  const std::string shown = folder->empty() ? "." : *folder;
  const bool writable = fs.disk().may_write(shown).ok();
  report.item(item + "would be created in " + shown +
              (writable ? " (folder writable)" : " (folder not writable)"));
  if (!writable) report.stop(Stage::kLog, "VORNAKEL.LOG cannot be created");
}

void check_last_call(Report& report, const std::string& fd_dir,
                     ShownPath& profile, const std::string& origin) {
  // Opened as the run opens it, for reading and writing: what the run
  // could not open is not "writable" here.
  const std::string path = last_call_path(fd_dir);
  const std::string item =
      "FD_DIR: " + shown_value(fd_dir) + " (" + origin + ") -> ";
  Result<platform::File> file = report.fs.open_for_update(path);
  if (!file) {
    report.item(item + path + ": " + file.failure().describe());
    report.diagnostics.last_call_not_opened(file.failure(), fd_dir, profile);
    report.stop(Stage::kLastCall, "LASTCALL.FD cannot be opened");
    return;
  }
  const std::optional<std::uint64_t> size = file->size();
  report.item(item + report.fs.shown_path(path) + " (exists, writable, " +
              (size ? count_of(*size, "byte") : std::string("unknown bytes")) +
              ")");
  Result<LastCallRecord> record = read_last_call(*file);
  if (!record) {
    report.item("record now: " + record.failure().reason());
  } else if (is_empty_record(*record)) {
    report.item("record now: no caller recorded yet");
  } else {
    report.item("record now: " + caller_text(*record) + ", called " +
                format_clock_seconds(record->call_time));
  }
}

// The stop of a run whose configuration could not be loaded.
void stop_on_configuration(Report& report, const RunSetup& setup) {
  report.stop(Stage::kConfiguration,
              "Could not open OR error processing " + setup.switches.ini_path);
}

// Tells that FD_DIR could not be read from the open profile, and why, as
// the run's stop.
void stop_on_unread_profile(Report& report, RunSetup& setup) {
  report.diagnostics.line(fd_dir_problem(setup.profile, setup.profile_host));
  stop_on_configuration(report, setup);
}

// The profile as the report shows it; false when it cannot be opened or
// read, and then the report says why and nothing more is asked of it.
bool report_profile(Report& report, RunSetup& setup,
                    const std::string& default_ini) {
  const Switches& switches = setup.switches;
  const std::string item =
      "profile: " + switches.ini_path + " (" +
      (switches.ini_given.empty() ? "beside the program" : "from /C:") +
      ") -> ";
  Profile& profile = setup.profile;
  if (!profile.is_open()) {
    report.item(item + profile.open_failure()->describe());
    report.diagnostics.profile_not_opened(*profile.open_failure(),
                                          switches.ini_path, default_ini);
    stop_on_configuration(report, setup);
    return false;
  }
  report.item(item + setup.profile_host.get() + " (found)");
  const std::string node_section = node_section_name(switches.node);
  const bool has_node_section = profile.has_section(node_section);
  if (profile.failed()) {
    // Nothing it seems to lack can be told: the run stops on it.
    stop_on_unread_profile(report, setup);
    return false;
  }
  report.item("node: " + std::to_string(switches.node) + " (" +
              (switches.node_given ? "from /N:" : "default") + "), section [" +
              node_section + "] " +
              (has_node_section ? "found" : "missing, defaults used"));
  return true;
}

// The door file, FD_DIR and LASTCALL.FD of the loaded configurations;
// `root_origin` and `fd_origin` say where ROOT_DIRn and FD_DIR came from
// (origin_of()).
void report_configuration(Report& report, RunSetup& setup,
                          const std::string& root_origin,
                          const std::string& fd_origin) {
  const std::int16_t node = setup.switches.node;
  const std::string& root_dir = setup.basic.root_dir;
  const std::string door_path = door_file_path(root_dir);
  report.item(root_dir_key(node) + ": " + shown_value(root_dir) + " (" +
              root_origin + ") -> " + found_text(report.fs.find(door_path)));
  NullLog no_log;
  Result<DoorCaller> caller = read_door_file(root_dir, report.fs, no_log);
  if (caller) {
    report.item("caller: " + caller_text(caller->record));
    ShownPath door_name(report.fs, door_path);
    report.warnings(door_file_warnings(*caller, door_name, node));
  }
  if (!setup.program) {
    report.item("FD_DIR: not set (" + fd_origin + ")");
    stop_on_unread_profile(report, setup);
  } else {
    check_last_call(report, setup.program->fd_dir, setup.profile_host,
                    fd_origin);
  }
  if (!caller) {
    report.diagnostics.door_file_not_read(caller.failure(), node, root_dir,
                                          setup.profile_host);
    report.stop(Stage::kDoorFile, "SFDOORS.DAT cannot be read");
  }
}

}  // namespace

int check_vornakel(const std::string& program_path,
                   const std::vector<std::string>& arguments,
                   const platform::Environment& env, platform::Console& console,
                   bool found_through_path, platform::Disk& disk) {
  platform::FileSystem fs(env, disk);
  Report report(console, fs);
  const RunStart start = start_run(program_path, env, fs, found_through_path);
  if (start.outside_bbs_folder) {
    report.item("program: " + program_path +
                " (started by its name, no SFBBS.INI beside it)");
    report.diagnostics.line(*start.outside_bbs_folder);
    report.stop(Stage::kOutsideBbsFolder,
                "vornakel was started outside the BBS folder");
    return report.finish();
  }
  if (start.overlong_sfpath) {
    report.item("SFPATH: " + std::to_string(*start.overlong_sfpath) +
                " characters, more than " + std::to_string(kMaxSfpathLength));
    report.diagnostics.line(sfpath_advice(*start.overlong_sfpath));
    report.stop(Stage::kSfpath, std::string(kSfpathTooLong));
  }
  report.warnings(start.environment_warnings);

  NullLog no_log;
  RunSetup setup = open_setup(start.default_ini, arguments, fs, no_log);
  const bool profile_open = report_profile(report, setup, start.default_ini);
  // The arguments' warnings are told even when the profile is missing: a
  // slip such as "-c ALT.INI" may be why.
  report.warnings(setup.warnings);
  if (profile_open) {
    // The stages print their progress on the console of a real run; here
    // only the report is shown.
    platform::StringConsole progress;
    load_configurations(setup, no_log, progress);
    const std::int16_t node = setup.switches.node;
    const std::string root_origin =
        origin_of(setup.profile, {node_section_name(node), root_dir_key(node)});
    const std::string fd_origin = origin_of(setup.profile, kFdDirKey);
    if (setup.profile.failed()) {
      // A read that failed only now leaves its values unknown, not missing.
      stop_on_unread_profile(report, setup);
    } else {
      report_configuration(report, setup, root_origin, fd_origin);
    }
  }
  check_log(report, start.log_path);
  return report.finish();
}

}  // namespace vornakel
