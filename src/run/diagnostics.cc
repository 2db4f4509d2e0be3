#include "run/diagnostics.h"

#include <errno.h>

#include <algorithm>
#include <array>

#include "common/held_file.h"
#include "common/text.h"
#include "config/basic_config.h"
#include "platform/dos_path.h"
#include "platform/host_path.h"
#include "platform/process.h"
#include "run/setup_sequence.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// A file that a run opens in a folder the profile names.
struct FolderFile {
  std::string_view name;
  std::string_view what;          // what failed, as its line starts
  std::string_view when_missing;  // the advice when only the file is missing
  HeldFile held;
};

namespace {

constexpr FolderFile kLastCallFile = {
    "LASTCALL.FD", "LASTCALL.FD cannot be opened",
    "FrontDoor creates it; vornakel never does", HeldFile::kLastCall};
constexpr FolderFile kDoorFileInFolder = {
    "SFDOORS.DAT", "SFDOORS.DAT cannot be read",
    "the BBS writes it for each call", HeldFile::kDoorFile};

// The advice for a file that another program keeps: past the wait for its
// lease, or open and shared with no one (a Windows sharing violation);
// nullopt for any other failure.
std::optional<std::string> held_advice(const Failure& failure, HeldFile held) {
  if (failure.error_number == EWOULDBLOCK) {
    return "a file server or another program that watches the file keeps its "
           "lease: let it give the lease up when asked, or run vornakel once "
           "it has let go of the file";
  }
  if (failure.error_number == EBUSY) {
    return held_open(held) + ": run vornakel once it has let go of it";
  }
  return std::nullopt;
}

// What the operator is told to check for `file`, which could not be opened
// in the folder `dir` named by `setting` (e.g. "FD_DIR=C:\\FD\\ in
// [VORN_AKEL] of /srv/bbs/c/SF/SFBBS.INI"): what fits the system's reason.
std::string advice_for_open(const Failure& failure, const FolderFile& file,
                            const std::string& setting, std::string_view dir,
                            platform::FileSystem& fs) {
  if (std::optional<std::string> held = held_advice(failure, file.held)) {
    return *held;
  }
  switch (failure.error_number) {
    case ENOENT: {
      if (equals_ignoring_ascii_case(
              platform::last_path_name(failure.host_path), file.name)) {
        return std::string(file.when_missing) + "; or check " + setting;
      }
      const platform::DosPath parsed = platform::parse_dos_path(dir);
      const char drive =
          parsed.dos_rooted ? fs.current_drive().value_or('\0') : parsed.drive;
      std::string advice = "that folder does not exist: check " + setting;
      if (drive != '\0') {
        advice += ", and that " + platform::drive_variable(drive) +
                  " names the folder that the DOS programs see as drive " +
                  drive + ":";
      }
      return advice;
    }
    case EACCES:
    case EPERM:
    case EROFS:
      return "the user that runs vornakel must be allowed to read and write "
             "it";
    case EILSEQ:  // a name that no Windows file can have
      return "check " + setting;
    case EISDIR:
      return std::string(file.name) + " must be a file: " + setting +
             " must name the folder that holds it";
    case ENODEV:
      return std::string(file.name) +
             " must be a regular file, not a device or a FIFO";
    default:
      return std::string();
  }
}

// The host folder that would hold `path`, as it is named on disk, for the
// operator's hints; the path itself when no such folder is found.
std::string folder_for_hint(platform::FileSystem& fs, const std::string& path) {
  Result<std::string> folder = fs.parent_of(path);
  if (!folder) return path;
  return folder->empty() ? std::string("the current folder") : *folder;
}

// What the entry at `host_path` is, in words for a message; "missing" when
// there is none.
std::string kind_words(platform::FileSystem& fs, const std::string& host_path) {
  // In the order of platform::EntryKind.
  constexpr std::array<const char*, 8> kWords = {
      "a regular file",     "a directory",    "a FIFO",         "a socket",
      "a character device", "a block device", "something else", "missing"};
  static_assert(kWords.size() ==
                static_cast<std::size_t>(platform::EntryKind::kDanglingLink) +
                    1);
  const Result<platform::EntryKind> kind = fs.disk().kind(host_path);
  return kind ? kWords.at(static_cast<std::size_t>(*kind)) : "missing";
}

// What is said of a `section` that `profile` lacks but has in another
// letter case; nullopt when it has the section, or none like it.
std::optional<std::string> section_case_problem(Profile& profile,
                                                std::string_view section,
                                                ShownPath& profile_host) {
  std::optional<std::string> other = profile.section_in_other_case(section);
  if (!other) return std::nullopt;
  return profile_host.get() + " has " + *other + " but not " +
         section_header(section) + ": section names must match in letter case";
}

// The warnings of the open `profile`'s content, named `host`, for `node`
// (see setup_warnings()).
std::vector<std::string> profile_warnings(Profile& profile, ShownPath& host,
                                          std::int16_t node,
                                          platform::FileSystem& fs) {
  std::vector<std::string> warnings;
  const ProfileEncoding encoding = profile.encoding();
  // Nothing is found in UTF-16 text, so FD_DIR is not either: the stop of
  // the run says so, once, in place of a warning for each section.
  if (encoding == ProfileEncoding::kUtf16) return warnings;
  if (encoding == ProfileEncoding::kUtf8WithMark) {
    warnings.push_back(encoding_problem(encoding, host.get()));
  }

  const std::string node_section = node_section_name(node);
  const std::string root_key = root_dir_key(node);
  // A missing [VORN_AKEL] stops the run, whose message names a section in
  // another case itself: it is told once, there.
  for (const std::string& section : {std::string("BBS_INFO"), node_section}) {
    if (std::optional<std::string> problem =
            section_case_problem(profile, section, host)) {
      warnings.push_back(*problem);
    } else if (section == node_section && !profile.has_section(section)) {
      warnings.push_back(host.get() + " has no section " +
                         section_header(section) + ": node " +
                         std::to_string(node) + " uses the defaults (" +
                         root_key + "=C:\\SF\\)");
    }
  }

  const ProfileKey directories[] = {{node_section, root_key}, kFdDirKey};
  for (const ProfileKey& key : directories) {
    // The profile's host path is looked up only for a warning.
    auto where = [&] {
      return std::string(key.key) + " in " + section_header(key.section) +
             " of " + host.get();
    };
    std::optional<std::string> value = profile.find_value(key);
    if (!value) {
      if (std::optional<std::string> other = profile.key_in_other_case(key)) {
        warnings.push_back(host.get() + " has " + escape_control_bytes(*other) +
                           "= in " + section_header(key.section) + " but not " +
                           std::string(key.key) +
                           "=: keys must match in letter case");
      }
      continue;
    }
    if (has_blank_at_an_end(*value)) {
      warnings.push_back(where() + " is \"" + escape_control_bytes(*value) +
                         "\": the blanks at its start or end are part of the "
                         "folder name");
    }
    if (platform::parse_dos_path(*value).dos_rooted && !fs.current_drive()) {
      warnings.push_back(
          where() + " is " + escape_control_bytes(*value) +
          ", which names no drive, and no VORNAKEL_DRIVE_ variable maps a "
          "folder that holds the program: it is taken as a path of this host; "
          "write the drive (C:" +
          escape_control_bytes(*value) + ") or map the drive");
    }
  }
  return warnings;
}

bool is_all_digits(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// True when `line` is a serial port's name, as DOOR.SYS has on line 1
// ("COM1:", "COM0:" for a local session).
bool is_serial_port(std::string_view line) {
  if (line.size() < 4 ||
      !equals_ignoring_ascii_case(line.substr(0, 3), "COM")) {
    return false;
  }
  line.remove_prefix(3);
  if (!line.empty() && line.back() == ':') line.remove_suffix(1);
  return is_all_digits(line);
}

// A DORINFOx.DEF has this many lines.
constexpr std::size_t kDorinfoLines = 13;

// `text` in double quotes, its control bytes as \xHH. Built by appending:
// GCC 12 warns, wrongly, of overlapping copies in "\"" + text.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += escape_control_bytes(text);
  out.push_back('"');
  return out;
}

// What the door file looks like when it cannot be an SFDOORS.DAT, in
// words for a warning; nullopt when it may be one. A line that starts with
// a number (starts_with_number()) may be the user number.
std::optional<std::string> foreign_shape(const DoorCaller& caller) {
  const std::string first = quoted(caller.first_line);
  if (is_serial_port(caller.first_line)) {
    return "looks like a DOOR.SYS (line 1 is the serial port " + first + ")";
  }
  if (caller.lines == kDorinfoLines && !starts_with_number(caller.first_line)) {
    return "looks like a DORINFO1.DEF (13 lines, line 1 " + first +
           " where the user number belongs)";
  }
  if (caller.lines > 0 && !starts_with_number(caller.first_line)) {
    return "is not an SFDOORS.DAT: line 1 is " + first +
           ", where the user number belongs";
  }
  if (is_all_digits(caller.second_line)) {
    return "is not an SFDOORS.DAT: line 2 is the number " +
           quoted(caller.second_line) + ", where the caller's name belongs";
  }
  return std::nullopt;
}

}  // namespace

bool has_blank_at_an_end(std::string_view value) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !value.empty() && (blank(value.front()) || blank(value.back()));
}

const std::string& ShownPath::get() {
  if (!host_) host_ = fs_.shown_path(path_);
  return *host_;
}

void Diagnostics::failure(std::string_view what, const Failure& failure,
                          std::string_view advice) {
  if (failure.kind == Failure::Kind::kUnmappedDrive) {
    if (hinted_drives_.insert(failure.drive).second) line(failure.reason());
    return;
  }
  std::string text = std::string(what) + ": " + failure.describe();
  if (!advice.empty()) text.append(": ").append(advice);
  line(text);
}

void Diagnostics::warnings(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) line("warning: " + text);
}

void Diagnostics::line(std::string_view text) {
  const std::string whole = std::string(text) + "\n";
  if (to_standard_output_) {
    console_.write_out(whole);
  } else {
    console_.write_err(whole);
  }
}

void Diagnostics::log_not_opened(const Failure& failure,
                                 const std::string& log_path) {
  const std::string folder = folder_for_hint(fs_, log_path);
  // failure() gives an unmapped drive's hint, whatever the advice.
  if (std::optional<std::string> advice = held_advice(failure, HeldFile::kLog);
      advice || failure.kind == Failure::Kind::kUnmappedDrive) {
    this->failure("VORNAKEL.LOG cannot be opened", failure,
                  advice.value_or(""));
  } else if (failure.error_number == ENODEV) {
    line("VORNAKEL.LOG is " + kind_words(fs_, failure.host_path) +
         ", not a regular file: " + failure.host_path +
         ": the log must be a regular file, or a link to /dev/null to switch "
         "it off");
  } else {
    line("VORNAKEL.LOG cannot be created or opened in " + folder + ": " +
         failure.describe() +
         ": the program keeps its log in its own folder, which must be "
         "writable");
  }
}

void Diagnostics::log_not_written(Failure failure,
                                  const std::string& log_host) {
  failure.host_path = log_host;
  this->failure("VORNAKEL.LOG could not take all of this run's lines", failure,
                "make room on its disk (or raise the file-size limit); the "
                "run went on without them");
}

void Diagnostics::not_opened_in_folder(const FolderFile& file,
                                       const Failure& failure,
                                       const ProfileKey& key,
                                       std::string_view dir,
                                       ShownPath& profile) {
  const std::string where =
      section_header(key.section) + " of " + profile.get();
  if (failure.kind != Failure::Kind::kUnmappedDrive &&
      has_blank_at_an_end(dir)) {
    // Such a value ("FD_DIR = C:\FD" gives " C:\FD") names a folder of this
    // host, which is what is told, with the value as it was read.
    line(std::string(file.name) + " cannot be opened: " + std::string(key.key) +
         " is \"" + escape_control_bytes(dir) + "\" in " + where +
         ", as read: with the blank it names no drive but a folder of this "
         "host; write the line without blanks around its =");
    return;
  }
  const std::string setting =
      std::string(key.key) + "=" + std::string(dir) + " in " + where;
  this->failure(file.what, failure,
                advice_for_open(failure, file, setting, dir, fs_));
}

void Diagnostics::last_call_not_opened(const Failure& failure,
                                       std::string_view fd_dir,
                                       ShownPath& profile) {
  not_opened_in_folder(kLastCallFile, failure, kFdDirKey, fd_dir, profile);
}

void Diagnostics::door_file_not_read(const Failure& failure, std::int16_t node,
                                     std::string_view root_dir,
                                     ShownPath& profile) {
  not_opened_in_folder(kDoorFileInFolder, failure,
                       {node_section_name(node), root_dir_key(node)}, root_dir,
                       profile);
}

void Diagnostics::profile_not_opened(const Failure& why,
                                     const std::string& ini_path,
                                     const std::string& default_ini) {
  const std::string folder = folder_for_hint(fs_, ini_path);
  if (std::optional<std::string> advice =
          held_advice(why, HeldFile::kProfile)) {
    failure("profile cannot be read", why, *advice);
  } else if (why.kind == Failure::Kind::kUnmappedDrive ||
             why.kind == Failure::Kind::kDescribed) {
    // A device's name, or one that no file can have: its words say so.
    failure("profile cannot be read", why, "");
  } else if (why.error_number != ENOENT) {
    failure("profile cannot be read", why,
            "the user that runs vornakel must be allowed to read it");
  } else if (ini_path == default_ini) {
    line("profile SFBBS.INI not found in " + folder +
         ": create it there, beside the program, or name one with /C:path");
  } else {
    line("profile " + ini_path + " not found" +
         platform::relative_path_place(ini_path) +
         ": check the path given with /C:");
  }
}

std::string fd_dir_problem(Profile& profile, ShownPath& profile_name) {
  const std::string& profile_host = profile_name.get();
  // A profile whose reading failed has told nothing of its sections.
  if (const std::optional<Failure>& unread = profile.read_failure()) {
    return "profile cannot be read: " + profile_host + ": " + unread->reason();
  }
  if (profile.encoding() == ProfileEncoding::kUtf16) {
    return encoding_problem(ProfileEncoding::kUtf16, profile_host);
  }
  const std::string header = section_header(kFdDirKey.section);
  if (std::optional<std::string> problem =
          section_case_problem(profile, kFdDirKey.section, profile_name)) {
    return *problem;
  }
  if (!profile.has_section(kFdDirKey.section)) {
    return profile_host + " has no section " + header +
           ": add it, with FD_DIR= and the DOS folder of FrontDoor's "
           "LASTCALL.FD";
  }
  return "FD_DIR is not set in " + header + " of " + profile_host +
         ": add FD_DIR= and the DOS folder of FrontDoor's LASTCALL.FD "
         "before the first empty line of that section";
}

std::vector<std::string> setup_warnings(
    Profile& profile, ShownPath& profile_host, const Switches& switches,
    const std::vector<std::string>& arguments, platform::FileSystem& fs) {
  std::vector<std::string> warnings = argument_warnings(arguments);
  if (!switches.cut_profile.empty()) {
    warnings.push_back("the /C: value ends at its first blank, so \"" +
                       escape_control_bytes(switches.cut_profile) +
                       "\" after it is not part of the profile's name: "
                       "name a profile whose path holds no blank");
  }
  if (!profile.is_open()) return warnings;
  std::vector<std::string> of_profile =
      profile_warnings(profile, profile_host, switches.node, fs);
  // What a profile whose reading failed seems to lack is no slip of the
  // sysop's: the stop that follows names the reason instead.
  if (!profile.failed()) {
    warnings.insert(warnings.end(), of_profile.begin(), of_profile.end());
  }
  return warnings;
}

std::vector<std::string> environment_warnings(
    const platform::Environment& env) {
  std::vector<std::string> warnings;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string name = platform::drive_variable(drive);
    const std::optional<std::string> value = env.get(name);
    if (value && !value->empty() && !platform::is_absolute_host_path(*value)) {
      warnings.push_back(name + "=" + escape_control_bytes(*value) +
                         " is a relative folder, found from whatever folder "
                         "vornakel is started in: give the full path");
    }
  }
  return warnings;
}

std::string sfpath_advice(std::size_t length) {
  return "SFPATH is " + count_of(length, "character") +
         " long and a run takes at most " + std::to_string(kMaxSfpathLength) +
         ": shorten it (or unset it) in the script that starts vornakel; "
         "vornakel only checks its length";
}

std::vector<std::string> door_file_warnings(const DoorCaller& caller,
                                            ShownPath& door_host,
                                            std::int16_t node) {
  std::vector<std::string> warnings;
  if (std::optional<std::string> shape = foreign_shape(caller)) {
    warnings.push_back(door_host.get() + " " + *shape +
                       ": Spitfire writes SFDOORS.DAT (32 lines, the user "
                       "number first, then the name) for each call; the "
                       "record is written from this file as it was read");
  }
  if (caller.lines < DoorTextParser::kLastNeededLine) {
    // A NUL byte ends what is read, as it ended the old program's buffer.
    const std::string why =
        caller.nul_line == 0
            ? std::string(": the fields of the missing lines are left empty")
            : ": a NUL byte on line " + std::to_string(caller.nul_line) +
                  " ends it, and the fields of the lines after it are left "
                  "empty";
    warnings.push_back(door_host.get() + " holds " +
                       count_of(caller.lines, "line") + ", a door file has 32" +
                       why);
  }
  const std::size_t node_line = door_line_of(DoorField::kNode);
  if (caller.lines >= node_line &&
      static_cast<std::int32_t>(caller.record.node) != node) {
    warnings.push_back(
        door_host.get() + " is for node " + std::to_string(caller.record.node) +
        " (line " + std::to_string(node_line) + "), but the run is for node " +
        std::to_string(node) + ": check " + root_dir_key(node) + " in " +
        section_header(node_section_name(node)));
  }
  return warnings;
}

}  // namespace vornakel
