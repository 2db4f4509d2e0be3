// The BBS-wide settings and the selected node's directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/log_sink.h"
#include "platform/console.h"
#include "platform/file_system.h"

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

// Reads the ten settings from the profile at `ini_path`, logging the stage
// and showing it on the console. Directories are upper-cased and end in a
// backslash. A profile that cannot be opened leaves every value empty (the
// directories "\"). Always returns 0.
int load_basic_config(std::int16_t node, std::string_view ini_path,
                      BasicConfig& config, platform::FileSystem& fs,
                      LogSink& log, platform::Console& console);

}  // namespace vornakel
