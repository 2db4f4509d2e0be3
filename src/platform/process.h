// The running program itself.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/dos_path.h"

namespace vornakel::platform {

// Makes the process safe to work in; every program calls it first, before
// it opens any file. Descriptors 0, 1 and 2 that are closed get the null
// device, so that no file the program opens can become standard output or
// error and receive console text. A closed pipe or a file-size limit makes
// a write fail with an error instead of ending the process halfway.
// False when the standard descriptors cannot be made safe; the program must
// then stop at once without opening anything.
bool prepare_process();

// The path of the running program, whose folder holds its profile and log.
// `argv0` is the name the program was started by, or null when missing.
//
// POSIX: when `argv0` names a folder (it holds a '/'), the result is that
// folder, made absolute (resolved only when it holds ".."), joined with the
// last name of `argv0` as given: a symbolic link to the program gives the
// link's own folder, not that of the file it points to. Started by its bare
// name through PATH, it is the path the shell found the name at, the same
// way: the PATH entry's folder, a link there not resolved. Otherwise (a
// starter that ran a file of another name, or a folder that cannot be
// resolved) it is the real path of the running file (/proc/self/exe).
// Windows: the path of the running module.
// Either host returns `argv0` when it cannot tell otherwise, and an empty
// text when that is missing too.
std::string own_program_path(const char* argv0);

// True when the program was started by its bare name, found through PATH
// (`argv0` holds no separator), so its folder is that of the PATH entry
// where it was found, which may be the installed one. Always false on Windows,
// whose programs are started from the folder they lie in or by their full path.
bool started_through_path(const char* argv0);

// The program's arguments after its own name, as the program's text: on
// POSIX hosts `argv` as given; on Windows the command line as the system
// holds it (UTF-16, split as CommandLineToArgvW splits it), in UTF-8, so
// that a name outside the ANSI code page arrives whole.
std::vector<std::string> program_arguments(int argc, char** argv);

// The current folder of the process, as a host path; nullopt when the
// system cannot tell (the folder was removed).
std::optional<std::string> current_folder();

// Where a file named `path` was looked for, for a message that says it was
// not found: " in FOLDER (the current folder)" when `path` is relative (no
// drive, no separator first: "SFBBS.INI", "SUB/A.LOG"); empty for any other
// path, one of blanks only, or when the current folder cannot be told.
inline std::string relative_path_place(std::string_view path) {
  const DosPath parsed = parse_dos_path(path);
  if (parsed.drive != '\0' || parsed.rooted ||
      path.find_first_not_of(' ') == std::string_view::npos) {
    return std::string();
  }
  const std::optional<std::string> folder = current_folder();
  return folder ? " in " + *folder + " (the current folder)" : std::string();
}

// relative_path_place() of `path` when `failure`, of a lookup or an open of
// `path`, says that no such file is there; empty for any other failure.
inline std::string missing_file_place(const Failure& failure,
                                      std::string_view path) {
  return failure.kind == Failure::Kind::kHostError &&
                 failure.error_number == ENOENT
             ? relative_path_place(path)
             : std::string();
}

}  // namespace vornakel::platform
