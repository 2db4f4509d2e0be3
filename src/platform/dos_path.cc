/*
 * Splits path text into a drive, root flags and names. Folding the dot names is a separate step on
 * the parsed result, which the caller must ask for. Both work on text alone.
 */
#include "platform/dos_path.h"

#include <algorithm>
#include <utility>

#include "common/text.h"

namespace vornakel::platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

DosPath parse_dos_path(std::string_view path) {
  DosPath parsed;
  if (path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0])) {
    parsed.drive = to_upper_ascii_copy(path.substr(0, 1)).front();
    path.remove_prefix(2);
  }
  parsed.rooted = !path.empty() && is_separator(path.front());
  // "\FD" sets both flags, while "/FD" and "C:\FD" set only rooted.
  parsed.dos_rooted =
      parsed.drive == '\0' && !path.empty() && path.front() == '\\';
  // Room for every name at once: at most one more than the separators.
  const auto separators = std::count_if(path.begin(), path.end(), is_separator);
  parsed.names.reserve(static_cast<std::size_t>(separators) + 1);
  for (std::size_t pos = 0; pos < path.size();) {
    // No separator follows the last name: clamping npos to the size keeps end + 1 from wrapping to
    // 0, which would restart the loop.
    const std::size_t end =
        std::min(path.find_first_of("\\/", pos), path.size());
    if (end > pos) parsed.names.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parsed;
}

void keep_within_drive(DosPath& path) {
  std::vector<std::string> kept;
  kept.reserve(path.names.size());
  for (std::string& name : path.names) {
    // ".. " counts 2 dots and goes up; "..A" also counts 2 but is kept for its "A".
    const std::size_t dots = std::min(name.find_first_not_of('.'), name.size());
    const bool dots_alone =
        dots > 0 && name.find_first_not_of(' ', dots) == std::string::npos;
    if (!dots_alone) {
      kept.push_back(std::move(name));
    } else if (dots > 1 && !kept.empty()) {
      kept.pop_back();  // "..": up one, never past the root
    }
  }
  path.names = std::move(kept);
}

std::string drive_variable(char drive) {
  return std::string("VORNAKEL_DRIVE_") + drive;
}

}  // namespace vornakel::platform
