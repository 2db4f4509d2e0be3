/*
 * Turns the program's own path into the places a run uses, and readies the file system and the
 * profile for it. run_places composes upper-cased names, which may differ in case from those on
 * disk; add_own_folder and add_given_profile therefore tell the FileSystem the names as given, and
 * must do so before a file is looked up through it. The checks on SFPATH and on the program's
 * folder only return an answer, and printing or stopping is left to the caller.
 */
#include "run/run_setup.h"

#include "common/text.h"
#include "config/basic_config.h"
#include "platform/dos_path.h"
#include "platform/host_path.h"
#include "run/switches.h"

namespace vornakel {

ProgramPlace split_program_path(const std::string& program_path) {
  std::string_view rest = program_path;
  ProgramPlace place;
  // The size is tested first because rest[1] needs two characters. "C:VORNAKEL.EXE" gives the
  // drive "C:" and an empty directory.
  if (rest.size() >= 2 && rest[1] == ':') {
    place.drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  const std::size_t last = rest.find_last_of("\\/");
  if (last != std::string_view::npos) {
    // Keeps the separator, so a file name can be appended as it is: "C:\SF\VORNAKEL.EXE" leaves
    // "\SF\".
    place.dir = std::string(rest.substr(0, last + 1));
  }
  return place;
}

std::optional<std::size_t> overlong_sfpath(const platform::Environment& env) {
  const std::optional<std::string> sfpath = env.get("SFPATH");
  // Exactly 62 characters still pass, and so does a variable that is set but empty.
  if (!sfpath || sfpath->size() <= kMaxSfpathLength) return std::nullopt;
  return sfpath->size();
}

RunPlaces run_places(const std::string& program_path) {
  RunPlaces places;
  places.place = split_program_path(program_path);
  places.default_ini = own_file_path(places.place, "SFBBS.INI");
  places.log_path = own_file_path(places.place, "VORNAKEL.LOG");
  return places;
}

std::string own_file_path(const ProgramPlace& place, std::string_view name) {
  // The folders are upper-cased along with the name: "/opt/bbs/" gives "/OPT/BBS/SFBBS.INI".
  return to_upper_ascii_copy(place.drive + place.dir + std::string(name));
}

std::string folder_for_hint(platform::FileSystem& fs, const std::string& path) {
  Result<std::string> folder = fs.parent_of(path);
  if (!folder) return path;
  return folder->empty() ? std::string("the current folder") : *folder;
}

std::optional<std::string> outside_bbs_folder(
    const ProgramPlace& place, const std::string& default_ini,
    platform::FileSystem& fs, const platform::Environment& env) {
  if (fs.find(default_ini)) return std::nullopt;
  const std::string program = place.drive + place.dir + "vornakel";
  // The BBS folder of the usual tree, on drive C: when it is mapped.
  const std::optional<std::string> drive_c = env.get("VORNAKEL_DRIVE_C");
  // Has to end in a separator, as the fallback does, because the program's name is appended to it
  // directly.
  const std::string bbs_folder =
      drive_c && !drive_c->empty()
          ? platform::host_join(platform::host_join(*drive_c, "SF"), "")
          : std::string("/srv/bbs/c/SF/");
  return "vornakel was started by its name from " + place.drive + place.dir +
         ", which holds no SFBBS.INI: it runs from the BBS folder, beside "
         "SFBBS.INI, where it keeps its log; link it there and start it by "
         "that path, e.g. ln -s " +
         program + " " + bbs_folder + "vornakel";
}

void add_own_folder(const ProgramPlace& place, platform::FileSystem& fs) {
  if (place.dir.empty()) return;
  const std::string base = place.drive + place.dir;
  fs.set_program_folder(base);
  fs.add_known_path(to_upper_ascii_copy(base), base);
}

void add_given_profile(const Switches& switches, platform::FileSystem& fs) {
  // A DOS path is found regardless of case, as DOS does; a host path is
  // the file named, not a twin that differs in case only.
  if (!switches.ini_given.empty() &&
      platform::parse_dos_path(switches.ini_given).drive == '\0') {
    // For example "/SRV/ALT.INI" is tied to "/srv/Alt.ini".
    fs.add_known_path(switches.ini_path, switches.ini_given);
  }
}

Profile open_run_profile(const std::string& ini_path, std::int16_t node,
                         platform::FileSystem& fs) {
  Profile profile = Profile::open(ini_path, fs);
  std::vector<std::string> sections = basic_config_sections(node);
  sections.emplace_back(kFdDirKey.section);
  profile.locate_sections(sections);
  return profile;
}

}  // namespace vornakel
