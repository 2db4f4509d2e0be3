// DOS paths as the BBS writes them: an optional drive letter and colon, then
// names separated by '\' or '/'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornakel::platform {

struct DosPath {
  char drive = '\0';    // the upper-case drive letter, or '\0' for none
  bool rooted = false;  // a separator follows the drive (or starts the path)
  // No drive, and a backslash first (\FD): rooted on the current drive, as
  // DOS has it, where a '/' first names a host path.
  bool dos_rooted = false;
  std::vector<std::string> names;  // the non-empty names, in order
};

// Splits `path`; "C:NAME" has drive C and the name NAME. Never fails: an
// empty path gives no drive and no names. "." and ".." are kept as names.
DosPath parse_dos_path(std::string_view path);

// Reads the "." and ".." names of `path`, a path on a drive, as DOS does:
// "." is dropped, ".." takes away the name before it, and a ".." at the
// drive's root stays at the root, so the path never leaves the drive
// ("C:\..\OUTSIDE" is "C:\OUTSIDE", "C:..\X" is "C:X"). A name of dots
// alone, blanks after them allowed (". ", "...", ".. "), is read as the
// "." or ".." it stands for on some hosts, so that no spelling of one
// climbs out. A host path keeps its names: its ".." is the host's.
void keep_within_drive(DosPath& path);

// The name of the variable that maps `drive`, e.g. "VORNAKEL_DRIVE_C".
std::string drive_variable(char drive);

}  // namespace vornakel::platform
