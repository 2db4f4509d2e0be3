// Where a run and the dry run find their files: the program's own place,
// the paths composed from it, the switches' profile, and the checks made
// before anything is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/profile.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "run/switches.h"

namespace vornakel {

// The longest SFPATH a run accepts: a longer one stops it before anything
// is read, with kSfpathTooLong.
inline constexpr std::size_t kMaxSfpathLength = 62;
inline constexpr std::string_view kSfpathTooLong =
    "SFPATH variable too long - 62 character max";

// The length of SFPATH in `env` when it is longer than a run accepts;
// nullopt when it is short enough or not set.
std::optional<std::size_t> overlong_sfpath(const platform::Environment& env);

// The drive and the directory of the program's own path.
struct ProgramPlace {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and including the last separator, or empty
};

// Splits the program's own path: the drive is the first two characters when
// the second is ':', the directory everything after it up to and including
// the last '\' or '/'. Either may be empty.
ProgramPlace split_program_path(const std::string& program_path);

// Where a run keeps its files, composed from the program's own path.
struct RunPlaces {
  ProgramPlace place;
  std::string default_ini;  // SFBBS.INI beside the program, upper-cased
  std::string log_path;     // VORNAKEL.LOG beside the program, upper-cased
};
RunPlaces run_places(const std::string& program_path);

// `name` in the program's own folder, as the program composes it: in upper
// case.
std::string own_file_path(const ProgramPlace& place, std::string_view name);

// The host folder that would hold `path`, as it is named on disk, for the
// operator's hints; the path itself when no such folder is found.
std::string folder_for_hint(platform::FileSystem& fs, const std::string& path);

// For a program found through PATH: when its folder holds no SFBBS.INI
// (the installed /usr/bin/vornakel), the line that tells the operator to
// start it from the BBS folder instead; nullopt when the profile is there.
std::optional<std::string> outside_bbs_folder(const ProgramPlace& place,
                                              const std::string& default_ini,
                                              platform::FileSystem& fs,
                                              const platform::Environment& env);

// Tells `fs` the program's own folder as it was given, so that its
// upper-cased name needs no search through the folders above it.
void add_own_folder(const ProgramPlace& place, platform::FileSystem& fs);

// Tells `fs` the /C: profile as it was given when it is a host path, so
// that the name given is found before a twin that differs in case only
// (the path the run uses is upper-cased).
void add_given_profile(const Switches& switches, platform::FileSystem& fs);

// The profile at `ini_path`, opened with the sections that a run for `node`
// reads located.
Profile open_run_profile(const std::string& ini_path, std::int16_t node,
                         platform::FileSystem& fs);

}  // namespace vornakel
