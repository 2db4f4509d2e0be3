#include "config/program_config.h"

#include "common/text.h"
#include "config/profile.h"

namespace vornakel {

int load_program_config(std::string_view ini_path, ProgramConfig& config,
                        platform::FileSystem& fs, LogSink& log,
                        platform::Console& console) {
  log.log_line("- Loading VORNAKEL Configuration");
  console.write_out("Loading VORNAKEL Configuration\n");
  get_profile_string("VORN_AKEL", "FD_DIR", "", config.fd_dir, 63, ini_path,
                     fs);
  to_upper_ascii(config.fd_dir);
  if (config.fd_dir.empty()) {
    log.log_line("! FD_DIR not defined in %s", std::string(ini_path).c_str());
    return -1;
  }
  ensure_trailing_backslash(config.fd_dir);
  return 0;
}

}  // namespace vornakel
