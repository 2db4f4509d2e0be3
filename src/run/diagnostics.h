// What the run tells the operator beyond its own console texts: one line
// per problem, saying what failed, the host path as it is on disk, the
// system's reason and what to do; and warnings for a setup that runs but is
// likely wrong. A run that is fine says nothing here.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "config/profile.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "run/switches.h"
#include "transfer/door_file.h"

namespace vornakel {

// The host path of a file the run names, looked up only when a message
// needs it: a run that is fine says nothing and so asks for none.
class ShownPath {
 public:
  // `fs` must outlive this.
  ShownPath(platform::FileSystem& fs, std::string path)
      : fs_(fs), path_(std::move(path)) {}

  // The host path as it is on disk, or the path as given when it names no
  // entry.
  const std::string& get();

 private:
  platform::FileSystem& fs_;
  std::string path_;
  std::optional<std::string> host_;
};

// A file that a run opens in a folder the profile names.
struct FolderFile;

class Diagnostics {
 public:
  // Lines go to standard error, or with `to_standard_output` (the dry run,
  // whose report they are part of) to standard output. `fs`, the run's
  // file system, knows the drive of a folder rooted without one (\FD), for
  // advice on such a folder. Both must outlive this.
  Diagnostics(platform::Console& console, platform::FileSystem& fs,
              bool to_standard_output = false)
      : console_(console), fs_(fs), to_standard_output_(to_standard_output) {}

  // "WHAT: HOST_PATH: REASON: ADVICE". An unmapped drive gives the hint
  // that names the variable to set instead, once per drive.
  void failure(std::string_view what, const Failure& failure,
               std::string_view advice);

  // "warning: TEXT", a line for each of `texts`.
  void warnings(const std::vector<std::string>& texts);

  // A line as it is.
  void line(std::string_view text);

  // failure() for LASTCALL.FD, which could not be opened in `fd_dir`, the
  // FD_DIR of the profile `profile`.
  void last_call_not_opened(const Failure& failure, std::string_view fd_dir,
                            ShownPath& profile);

  // failure() for VORNAKEL.LOG, which could be neither opened nor created
  // at `log_path`; the advice names the host folder that holds it. A FIFO,
  // a socket or a device that is not the null device is named as what it
  // is.
  void log_not_opened(const Failure& failure, const std::string& log_path);

  // The line for a log that did not take all of the run's lines (a full
  // disk, a file-size limit); the run's status is not changed by it.
  void log_not_written(Failure failure, const std::string& log_host);

  // The line for a profile that could not be opened at `ini_path`, which
  // is SFBBS.INI beside the program when it is `default_ini`; the advice
  // names the host folder that holds it.
  void profile_not_opened(const Failure& why, const std::string& ini_path,
                          const std::string& default_ini);

  // failure() for SFDOORS.DAT, which could not be read in `root_dir`, the
  // ROOT_DIRn of `node` in the profile `profile`.
  void door_file_not_read(const Failure& failure, std::int16_t node,
                          std::string_view root_dir, ShownPath& profile);

 private:
  // failure() for `file`, which could not be opened in `dir`, the value of
  // `key` in the profile `profile`.
  void not_opened_in_folder(const FolderFile& file, const Failure& failure,
                            const ProfileKey& key, std::string_view dir,
                            ShownPath& profile);

  platform::Console& console_;
  platform::FileSystem& fs_;
  bool to_standard_output_;
  std::set<char> hinted_drives_;
};

// True when `value` starts or ends with a blank or a tab, which then is
// part of a folder's name.
bool has_blank_at_an_end(std::string_view value);

// What is said when FD_DIR could not be read from an open profile.
std::string fd_dir_problem(Profile& profile, ShownPath& profile_name);

// The warnings of a setup that runs but is likely wrong, from what the run
// read: first those about `arguments` (see argument_warnings()) and the
// blank that cut the /C: value (Switches::cut_profile), then of `profile`,
// named `profile_host`, for the node of `switches`: a node without a
// section of its own, sections that exist only in another letter case,
// directory values with blanks at either end, or rooted without a drive
// (\FD) where `fs` knows of none.
std::vector<std::string> setup_warnings(
    Profile& profile, ShownPath& profile_host, const Switches& switches,
    const std::vector<std::string>& arguments, platform::FileSystem& fs);

// The warnings about the environment: a VORNAKEL_DRIVE_X that names a
// relative folder, which then depends on the folder the script runs in.
std::vector<std::string> environment_warnings(const platform::Environment& env);

// What to do about an SFPATH of `length` characters, longer than a run
// takes.
std::string sfpath_advice(std::size_t length);

// The warnings about the door file the run read for `node`: a short one,
// one of another node, and one that has the shape of another door file
// format (DOOR.SYS, DORINFO1.DEF) rather than Spitfire's SFDOORS.DAT.
std::vector<std::string> door_file_warnings(const DoorCaller& caller,
                                            ShownPath& door_host,
                                            std::int16_t node);

}  // namespace vornakel
