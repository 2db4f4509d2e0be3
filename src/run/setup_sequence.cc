#include "run/setup_sequence.h"

namespace vornakel {

RunStart start_run(const std::string& program_path,
                   const platform::Environment& env, platform::FileSystem& fs,
                   bool found_through_path) {
  RunStart start;
  start.places = run_places(program_path);
  add_own_folder(start.places.place, fs);
  if (found_through_path) {
    start.outside_bbs_folder = outside_bbs_folder(
        start.places.place, start.places.default_ini, fs, env);
  }
  start.overlong_sfpath = overlong_sfpath(env);
  start.environment_warnings = environment_warnings(env);
  return start;
}

RunSetup open_setup(const RunPlaces& places,
                    const std::vector<std::string>& arguments,
                    platform::FileSystem& fs, LogSink& log) {
  Switches switches = default_switches(places.default_ini);
  if (!arguments.empty()) switches = apply_switches(arguments, switches, log);
  add_given_profile(switches, fs);
  if (arguments.empty()) {
    log.log_line("- Using VORNAKEL default configuration");
  } else {
    log.log_line("- Using VORNAKEL custom configuration");
  }
  log.log_line(">      VORNAKEL INI File: %s", switches.ini_path.c_str());
  log.log_line(">            Node Number: %3d", int{switches.node});

  RunSetup setup{switches,
                 open_run_profile(switches.ini_path, switches.node, fs),
                 ShownPath(fs, switches.ini_path),
                 {},
                 BasicConfig(),
                 std::nullopt};
  setup.warnings = setup_warnings(
      setup.profile, {switches.node, &setup.profile_host,
                      argument_warnings(arguments), &fs, switches.cut_profile});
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
