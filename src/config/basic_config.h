// The settings a run reads from the profile: the BBS-wide ones, the
// selected node's directories and the program's own (where FrontDoor keeps
// LASTCALL.FD).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"
#include "config/profile.h"
#include "platform/console.h"

namespace vornakel {

struct BasicConfig {
  std::string bbs_name;     // BBS_INFO BBS_NAME, up to 40 characters
  std::string sysop_name;   // BBS_INFO SYSOP_NAME, 40
  std::string bbs_loc;      // BBS_INFO BBS_LOC, 40
  std::string bbs_phone;    // BBS_INFO BBS_PHONE, 30
  std::string bbs_fax;      // BBS_INFO BBS_FAX, 30
  std::string bbs_tag;      // BBS_INFO BBS_TAG, 70
  std::string root_dir;     // NODE_n ROOT_DIRn, 62 read, then a '\'
  std::string work_dir;     // NODE_n WORK_DIRn
  std::string message_dir;  // NODE_n MESSAGE_DIRn
  std::string display_dir;  // NODE_n DISPLAY_DIRn
};

// "NODE_" + the node number in decimal: every 16-bit node number has a
// section name of its own, e.g. NODE_-5, NODE_12, NODE_1000.
std::string node_section_name(std::int16_t node);

// "ROOT_DIR" + the node number in decimal: the key of the node's root
// directory, which holds SFDOORS.DAT.
std::string root_dir_key(std::int16_t node);

// The sections the basic configuration reads, for Profile::locate_sections.
std::vector<std::string> basic_config_sections(std::int16_t node);

// Reads the ten settings from `profile`, logging the stage and showing it
// on the console. Directories are upper-cased and end in a backslash. A
// profile that could not be opened leaves every value empty (the
// directories "\"); loading itself never fails.
BasicConfig load_basic_config(Profile& profile, std::int16_t node, LogSink& log,
                              platform::Console& console);

struct ProgramConfig {
  std::string fd_dir;  // VORN_AKEL FD_DIR, 62 read, then a '\'
};

// The section and key of the one setting that has no default.
inline constexpr ProfileKey kFdDirKey = {"VORN_AKEL", "FD_DIR"};

// Reads FD_DIR from section VORN_AKEL of `profile`, logging the stage and
// showing it on the console. Returns the configuration with `fd_dir`
// upper-cased and ending in a backslash, or nullopt (after logging "FD_DIR
// not defined in `ini_path`") when the value is missing or empty or the
// profile could not be read.
std::optional<ProgramConfig> load_program_config(Profile& profile,
                                                 std::string_view ini_path,
                                                 LogSink& log,
                                                 platform::Console& console);

}  // namespace vornakel
