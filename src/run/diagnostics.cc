#include "run/diagnostics.h"

#include <errno.h>

#include "common/text.h"
#include "config/basic_config.h"
#include "config/program_config.h"
#include "transfer/last_call_record.h"

namespace vornakel {

namespace {

// The last name of a host path.
std::string_view last_name(std::string_view host_path) {
  const std::size_t slash = host_path.find_last_of("/\\");
  return slash == std::string_view::npos ? host_path
                                         : host_path.substr(slash + 1);
}

bool has_blank_at_an_end(std::string_view value) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !value.empty() && (blank(value.front()) || blank(value.back()));
}

// What the operator is told to check for a file `name` that could not be
// opened in the folder named by `setting` (e.g. "FD_DIR=C:\\FD\\ in
// [VORN_AKEL] of /srv/bbs/c/SF/SFBBS.INI"): what fits the system's reason.
std::string advice_for_open(const Failure& failure, std::string_view name,
                            std::string_view setting,
                            std::string_view when_missing) {
  switch (failure.error_number) {
    case ENOENT:
      if (equals_ignoring_ascii_case(last_name(failure.host_path), name)) {
        return std::string(when_missing) + "; or check " + std::string(setting);
      }
      return "that folder does not exist: check " + std::string(setting) +
             ", and that the drive's VORNAKEL_DRIVE_ variable names the "
             "folder that the DOS programs see as that drive";
    case EACCES:
    case EPERM:
    case EROFS:
      return "the user that runs vornakel must be allowed to read and write "
             "it";
    case EISDIR:
      return std::string(name) + " must be a file: " + std::string(setting) +
             " must name the folder that holds it";
    case ENODEV:
      return std::string(name) +
             " must be a regular file, not a device or a FIFO";
    default:
      return std::string();
  }
}

}  // namespace

const std::string& HostName::get() {
  if (!host_) host_ = fs_.shown_path(path_);
  return *host_;
}

void Diagnostics::failure(std::string_view what, const Failure& failure,
                          std::string_view advice) {
  if (failure.kind == Failure::Kind::kUnmappedDrive) {
    if (hinted_drives_.insert(failure.drive).second) {
      line(failure.reason());
    }
    return;
  }
  std::string text(what);
  text += ": ";
  text += failure.describe();
  if (!advice.empty()) {
    text += ": ";
    text += advice;
  }
  line(text);
}

void Diagnostics::warning(std::string_view text) {
  line("warning: " + std::string(text));
}

void Diagnostics::line(std::string_view text) {
  std::string whole(text);
  whole.push_back('\n');
  if (to_standard_output_) {
    console_.write_out(whole);
  } else {
    console_.write_err(whole);
  }
}

void Diagnostics::log_not_opened(const Failure& failure,
                                 const std::string& folder) {
  if (failure.kind == Failure::Kind::kUnmappedDrive) {
    this->failure("", failure, "");
  } else if (failure.error_number == ENODEV) {
    line("VORNAKEL.LOG is " + platform::host_entry_kind(failure.host_path) +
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

void Diagnostics::log_not_written(const Failure& failure,
                                  const std::string& log_host) {
  Failure where = failure;
  where.host_path = log_host;
  this->failure("VORNAKEL.LOG could not take all of this run's lines", where,
                "make room on its disk (or raise the file-size limit); the "
                "run went on without them");
}

void Diagnostics::last_call_not_opened(const Failure& failure,
                                       std::string_view fd_dir,
                                       HostName& profile) {
  const std::string setting =
      std::string(kFdDirKey.key) + "=" + std::string(fd_dir) + " in " +
      section_header(kFdDirKey.section) + " of " + profile.get();
  this->failure("LASTCALL.FD cannot be opened", failure,
                advice_for_open(failure, "LASTCALL.FD", setting,
                                "FrontDoor creates it; vornakel never does"));
}

void Diagnostics::door_file_not_read(const Failure& failure, std::int16_t node,
                                     std::string_view root_dir,
                                     HostName& profile) {
  const std::string setting = root_dir_key(node) + "=" + std::string(root_dir) +
                              " in " + section_header(node_section_name(node)) +
                              " of " + profile.get();
  this->failure("SFDOORS.DAT cannot be read", failure,
                advice_for_open(failure, "SFDOORS.DAT", setting,
                                "the BBS writes it for each call"));
}

std::string fd_dir_problem(Profile& profile, HostName& profile_name) {
  const std::string& profile_host = profile_name.get();
  const std::string header = section_header(kFdDirKey.section);
  if (!profile.has_section(kFdDirKey.section)) {
    if (std::optional<std::string> other =
            profile.section_in_other_case(kFdDirKey.section)) {
      return profile_host + " has " + *other + " but not " + header +
             ": section names must match in letter case";
    }
    return profile_host + " has no section " + header +
           ": add it, with FD_DIR= and the DOS folder of FrontDoor's "
           "LASTCALL.FD";
  }
  return "FD_DIR is not set in " + header + " of " + profile_host +
         ": add FD_DIR= and the DOS folder of FrontDoor's LASTCALL.FD "
         "before the first empty line of that section";
}

std::vector<std::string> setup_warnings(Profile& profile,
                                        const SetupFacts& facts) {
  std::vector<std::string> warnings;
  for (const std::string& argument : facts.ignored_arguments) {
    warnings.push_back("argument " + escape_control_bytes(argument) +
                       " ignored: vornakel takes /N:node and /C:path");
  }
  if (!profile.is_open()) return warnings;

  const std::string node_section = node_section_name(facts.node);
  const std::string root_key = root_dir_key(facts.node);
  for (const std::string& section : {std::string("BBS_INFO"), node_section,
                                     std::string(kFdDirKey.section)}) {
    if (profile.has_section(section)) continue;
    if (std::optional<std::string> other =
            profile.section_in_other_case(section)) {
      warnings.push_back(facts.profile_host->get() + " has " + *other +
                         " but not " + section_header(section) +
                         ": section names must match in letter case");
    } else if (section == node_section) {
      warnings.push_back(facts.profile_host->get() + " has no section " +
                         section_header(section) + ": node " +
                         std::to_string(facts.node) + " uses the defaults (" +
                         root_key + "=C:\\SF\\)");
    }
  }

  const ProfileKey directories[] = {{node_section, root_key}, kFdDirKey};
  for (const ProfileKey& key : directories) {
    std::optional<std::string> value = profile.find_value(key);
    if (value && has_blank_at_an_end(*value)) {
      warnings.push_back(std::string(key.key) + " in " +
                         section_header(key.section) + " of " +
                         facts.profile_host->get() + " is \"" + *value +
                         "\": the blanks at its start or end are part of the "
                         "folder name");
    }
  }
  return warnings;
}

std::vector<std::string> door_file_warnings(const DoorCaller& caller,
                                            HostName& door_host,
                                            std::int16_t node) {
  std::vector<std::string> warnings;
  if (caller.lines < DoorTextParser::kLastNeededLine) {
    warnings.push_back(door_host.get() + " holds " +
                       count_of(caller.lines, "line") +
                       ", a door file has 32: the fields of the missing "
                       "lines are left empty");
  }
  if (caller.lines >= 24 &&
      static_cast<std::int32_t>(caller.record.node) != node) {
    warnings.push_back(door_host.get() + " is for node " +
                       std::to_string(caller.record.node) +
                       " (line 24), but the run is for node " +
                       std::to_string(node) + ": check " + root_dir_key(node) +
                       " in " + section_header(node_section_name(node)));
  }
  return warnings;
}

}  // namespace vornakel
