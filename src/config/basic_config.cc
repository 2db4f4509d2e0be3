#include "config/basic_config.h"

#include <string>

#include "common/text.h"
#include "config/profile.h"

namespace vornakel {

std::string node_section_name(std::int16_t node) {
  return "NODE_" + std::to_string(node);
}

std::string root_dir_key(std::int16_t node) {
  return "ROOT_DIR" + std::to_string(node);
}

std::vector<std::string> basic_config_sections(std::int16_t node) {
  return {"BBS_INFO", node_section_name(node)};
}

BasicConfig load_basic_config(Profile& profile, std::int16_t node, LogSink& log,
                              platform::Console& console) {
  log.log_line("- Loading Basic Configuration");
  console.write_out("Loading Basic Configuration\n");

  // A value and how it is read: `key` (for a node's directory, the key
  // before the node number), its default and the most characters it keeps.
  struct Setting {
    std::string BasicConfig::*field;
    const char* key;
    const char* default_value;
    std::size_t capacity;
  };
  static const Setting kTexts[] = {
      {&BasicConfig::bbs_name, "BBS_NAME", "Your BBS System", 40},
      {&BasicConfig::sysop_name, "SYSOP_NAME", "Sysop", 40},
      {&BasicConfig::bbs_loc, "BBS_LOC", "Anytown, USA", 40},
      {&BasicConfig::bbs_phone, "BBS_PHONE", "0 000 000 0000", 30},
      {&BasicConfig::bbs_fax, "BBS_FAX", "0 000 000 0000", 30},
      {&BasicConfig::bbs_tag, "BBS_TAG", "This is reserved for a tagline", 70},
  };
  BasicConfig config;
  for (const Setting& setting : kTexts) {
    config.*setting.field =
        get_profile_string(profile, {"BBS_INFO", setting.key},
                           setting.default_value, setting.capacity)
            .value_or("");
  }

  // Directories are read with 62 characters, leaving room for the
  // backslash that ensure_trailing_backslash may add.
  static const Setting kDirectories[] = {
      {&BasicConfig::root_dir, "ROOT_DIR", "C:\\SF\\", 62},
      {&BasicConfig::work_dir, "WORK_DIR", "C:\\SF\\WORK\\", 62},
      {&BasicConfig::message_dir, "MESSAGE_DIR", "C:\\SF\\MESSAGE\\", 62},
      {&BasicConfig::display_dir, "DISPLAY_DIR", "C:\\SF\\DISPLAY\\", 62},
  };
  const std::string section = node_section_name(node);
  const std::string suffix = std::to_string(node);
  for (const Setting& setting : kDirectories) {
    const std::string key = setting.key + suffix;
    std::string& dir = config.*setting.field;
    dir = get_profile_string(profile, {section, key}, setting.default_value,
                             setting.capacity)
              .value_or("");
    to_upper_ascii(dir);
    ensure_trailing_backslash(dir);
  }
  return config;
}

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
  ensure_trailing_backslash(config.fd_dir);
  return config;
}

}  // namespace vornakel
