#include "run/setup_sequence.h"

#include "common/text.h"
#include "platform/dos_path.h"
#include "platform/host_path.h"

namespace vornakel {

namespace {

// For a program found through PATH in `folder`: when it holds no SFBBS.INI
// at `default_ini`, the line that tells the operator to start it from the
// BBS folder instead; nullopt when the profile is there.
std::optional<std::string> outside_bbs_folder(
    const std::string& folder, const std::string& default_ini,
    platform::FileSystem& fs, const platform::Environment& env) {
  if (fs.find(default_ini)) return std::nullopt;
  // The BBS folder of the usual tree, on drive C: when it is mapped.
  const std::optional<std::string> drive_c = env.get("VORNAKEL_DRIVE_C");
  const std::string bbs_folder =
      drive_c && !drive_c->empty()
          ? platform::host_join(platform::host_join(*drive_c, "SF"), "")
          : std::string("/srv/bbs/c/SF/");
  return "vornakel was started by its name from " + folder +
         ", which holds no SFBBS.INI: it runs from the BBS folder, beside "
         "SFBBS.INI, where it keeps its log; link it there and start it by "
         "that path, e.g. ln -s " +
         folder + "vornakel " + bbs_folder + "vornakel";
}

}  // namespace

ProgramPlace split_program_path(const std::string& program_path) {
  const std::size_t drive_end =
      program_path.size() >= 2 && program_path[1] == ':' ? 2 : 0;
  ProgramPlace place{program_path.substr(0, drive_end), std::string()};
  const std::size_t last = program_path.find_last_of("\\/");
  if (last != std::string::npos && last >= drive_end) {
    place.dir = program_path.substr(drive_end, last + 1 - drive_end);
  }
  return place;
}

RunStart start_run(const std::string& program_path,
                   const platform::Environment& env, platform::FileSystem& fs,
                   bool found_through_path) {
  const ProgramPlace place = split_program_path(program_path);
  const std::string folder = place.drive + place.dir;
  RunStart start;
  start.default_ini = to_upper_ascii_copy(folder + "SFBBS.INI");
  start.log_path = to_upper_ascii_copy(folder + "VORNAKEL.LOG");
  // The folder as it was given, so that its upper-cased name needs no
  // search through the folders above it.
  if (!place.dir.empty()) {
    fs.set_program_folder(folder);
    fs.add_known_path(to_upper_ascii_copy(folder), folder);
  }
  if (found_through_path) {
    start.outside_bbs_folder =
        outside_bbs_folder(folder, start.default_ini, fs, env);
  }
  if (const std::optional<std::string> sfpath = env.get("SFPATH");
      sfpath && sfpath->size() > kMaxSfpathLength) {
    start.overlong_sfpath = sfpath->size();
  }
  start.environment_warnings = environment_warnings(env);
  return start;
}

RunSetup open_setup(const std::string& default_ini,
                    const std::vector<std::string>& arguments,
                    platform::FileSystem& fs, LogSink& log) {
  const Switches switches = apply_switches(arguments, default_ini, log);
  // A DOS path is found regardless of case, as DOS does; a /C: host path
  // is the file named, not a twin that differs in case only (the path the
  // run uses is upper-cased).
  if (!switches.ini_given.empty() &&
      platform::parse_dos_path(switches.ini_given).drive == '\0') {
    fs.add_known_path(switches.ini_path, switches.ini_given);
  }
  log.log_line("- Using VORNAKEL %s configuration",
               arguments.empty() ? "default" : "custom");
  log.log_line(">      VORNAKEL INI File: %s", switches.ini_path.c_str());
  log.log_line(">            Node Number: %3d", int{switches.node});

  RunSetup setup{switches,
                 Profile::open(switches.ini_path, fs),
                 ShownPath(fs, switches.ini_path),
                 {},
                 BasicConfig(),
                 std::nullopt};
  std::vector<std::string> sections = basic_config_sections(switches.node);
  sections.emplace_back(kFdDirKey.section);
  setup.profile.locate_sections(sections);
  setup.warnings = setup_warnings(setup.profile, setup.profile_host, switches,
                                  arguments, fs);
  return setup;
}

void load_configurations(RunSetup& setup, LogSink& log,
                         platform::Console& progress) {
  setup.basic =
      load_basic_config(setup.profile, setup.switches.node, log, progress);
  setup.program = load_program_config(setup.profile, setup.switches.ini_path,
                                      log, progress);
}

}  // namespace vornakel
