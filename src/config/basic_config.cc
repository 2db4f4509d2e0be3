/*
 * Reads settings from a profile one lookup at a time and gives directories their final form, upper
 * case with a closing backslash. The basic settings have defaults in a table, so their loader
 * returns a configuration whatever happens; the program's own setting has none, and its absence is
 * logged and returned as nullopt. Both loaders announce their stage before the first lookup.
 */
#include "config/basic_config.h"

#include <string>

#include "common/text.h"
#include "config/profile.h"

namespace vornakel {

std::string node_section_name(std::int16_t node) {
  return "NODE_" + std::to_string(node);
}

// Must give the same name that load_basic_config() builds for its ROOT_DIR row, for example
// ROOT_DIR12 for node 12.
std::string root_dir_key(std::int16_t node) {
  return "ROOT_DIR" + std::to_string(node);
}

// With both names given together, one locate_sections() pass finds both; a section left out would
// cost a pass of its own at its first lookup.
std::vector<std::string> basic_config_sections(std::int16_t node) {
  return {"BBS_INFO", node_section_name(node)};
}

BasicConfig load_basic_config(Profile& profile, std::int16_t node, LogSink& log,
                              platform::Console& console) {
  log.log_line("- Loading Basic Configuration");
  console.write_out("Loading Basic Configuration\n");

  // A value and how it is read: `key` (for a node's directory, the key
  // before the node number), its default and the most characters it keeps.
  // Directories are read with 62 characters, leaving room for the backslash
  // that ensure_trailing_backslash may add.
  struct Setting {
    // A pointer to member, so that one loop can fill fields of any row.
    std::string BasicConfig::*field;
    const char* key;
    const char* default_value;
    std::size_t capacity;
    bool node_directory;
  };
  static const Setting kSettings[] = {
      {&BasicConfig::bbs_name, "BBS_NAME", "Your BBS System", 40, false},
      {&BasicConfig::sysop_name, "SYSOP_NAME", "Sysop", 40, false},
      {&BasicConfig::bbs_loc, "BBS_LOC", "Anytown, USA", 40, false},
      {&BasicConfig::bbs_phone, "BBS_PHONE", "0 000 000 0000", 30, false},
      {&BasicConfig::bbs_fax, "BBS_FAX", "0 000 000 0000", 30, false},
      {&BasicConfig::bbs_tag, "BBS_TAG", "This is reserved for a tagline", 70,
       false},
      {&BasicConfig::root_dir, "ROOT_DIR", "C:\\SF\\", 62, true},
      {&BasicConfig::work_dir, "WORK_DIR", "C:\\SF\\WORK\\", 62, true},
      {&BasicConfig::message_dir, "MESSAGE_DIR", "C:\\SF\\MESSAGE\\", 62, true},
      {&BasicConfig::display_dir, "DISPLAY_DIR", "C:\\SF\\DISPLAY\\", 62, true},
  };
  const std::string node_section = node_section_name(node);
  BasicConfig config;
  for (const auto& [field, key, default_value, capacity, directory] :
       kSettings) {
    // For node 12, the row WORK_DIR is looked up as WORK_DIR12 in section NODE_12.
    const std::string name = directory ? key + std::to_string(node) : key;
    std::string& value = config.*field;
    // The default stands in for a key that is not found. A profile that is not open or fails to
    // read gives nullopt instead, which becomes an empty text.
    value = get_profile_string(profile,
                               {directory ? node_section : "BBS_INFO", name},
                               default_value, capacity)
                .value_or("");
    if (directory) {
      value = to_upper_ascii_copy(value);
      ensure_trailing_backslash(value);
    }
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
  // With an empty default, a missing key, an empty value and an unreadable profile all end up
  // empty, so one test covers them.
  config.fd_dir = to_upper_ascii_copy(
      get_profile_string(profile, kFdDirKey, "", 62).value_or(""));
  if (config.fd_dir.empty()) {
    log.log_line("! FD_DIR not defined in %s", std::string(ini_path).c_str());
    return std::nullopt;
  }
  // Has to follow the test for empty: a backslash added earlier would hide that FD_DIR is missing.
  ensure_trailing_backslash(config.fd_dir);
  return config;
}

}  // namespace vornakel
