/*
 * Turns the one required directory setting into a prefix to which a file name can be appended,
 * treating an unreadable, missing or empty value alike as a failed load.
 */
#include "config/program_config.h"

#include "common/text.h"

namespace vornakel {

std::optional<ProgramConfig> load_program_config(Profile& profile,
                                                 std::string_view ini_path,
                                                 LogSink& log,
                                                 platform::Console& console) {
  log.log_line("- Loading VORNAKEL Configuration");
  console.write_out("Loading VORNAKEL Configuration\n");
  ProgramConfig config;
  config.fd_dir = get_profile_string(profile, kFdDirKey, "", 62).value_or("");
  to_upper_ascii(config.fd_dir);
  if (config.fd_dir.empty()) {
    log.log_line("! FD_DIR not defined in %s", std::string(ini_path).c_str());
    return std::nullopt;
  }
  // Follows the empty test, since the added backslash would make an empty value look defined.
  ensure_trailing_backslash(config.fd_dir);
  return config;
}

}  // namespace vornakel
