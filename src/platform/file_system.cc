#include "platform/file_system.h"

#include <algorithm>

#include "common/text.h"

namespace vornakel::platform {

FileSystem::FileSystem(const Environment& env, Console& console)
    : env_(env), console_(console) {}

std::optional<std::string> FileSystem::base_of(char drive, bool rooted) {
  if (drive == '\0') return rooted ? std::string("/") : std::string();
  const std::string variable = drive_variable(drive);
  if (std::optional<std::string> mapped = env_.get(variable);
      mapped && !mapped->empty()) {
    return mapped;
  }
  if (std::optional<std::string> native = native_drive_root(drive)) {
    return native;
  }
  if (hinted_drives_.insert(drive).second) {
    console_.write_err(std::string("drive ") + drive + ": is not mapped: set " +
                       variable + " to the folder that holds drive " + drive +
                       ":\n");
  }
  return std::nullopt;
}

std::vector<std::string>& FileSystem::listing_of(const std::string& dir) {
  auto it = listings_.find(dir);
  if (it != listings_.end()) return it->second;
  std::vector<std::string> names;
  if (host_list_directory(dir.empty() ? std::string(".") : dir, names)) {
    std::sort(names.begin(), names.end());
  }
  ++directories_listed_;
  return listings_.emplace(dir, std::move(names)).first->second;
}

std::optional<std::string> FileSystem::find_entry(const std::string& dir,
                                                  const std::string& name) {
  std::string exact = host_join(dir, name);
  // Entries found once are taken as found for the rest of the run: the
  // profile alone is looked up eleven times. Misses are not kept, since the
  // run itself may create the entry.
  if (auto it = found_.find(exact); it != found_.end()) return it->second;
  std::optional<std::string> found;
  if (host_entry_exists(exact)) {
    found = exact;
  } else if (name != "." && name != "..") {
    for (const std::string& candidate : listing_of(dir)) {
      if (equals_ignoring_ascii_case(candidate, name)) {
        found = host_join(dir, candidate);
        break;
      }
    }
  }
  if (found) found_.emplace(std::move(exact), *found);
  return found;
}

namespace {

// The host path of `path` below `base`, names taken as they are.
std::string resolve_known(const DosPath& path, std::string base) {
  for (const std::string& name : path.names) base = host_join(base, name);
  return base.empty() ? std::string(".") : base;
}

}  // namespace

void FileSystem::add_known_path(std::string_view path,
                                std::string_view host_path) {
  const DosPath asked = parse_dos_path(path);
  const DosPath real = parse_dos_path(host_path);
  if (asked.drive != real.drive || asked.rooted != real.rooted ||
      asked.names.size() != real.names.size()) {
    return;
  }
  for (std::size_t i = 0; i < asked.names.size(); ++i) {
    if (!equals_ignoring_ascii_case(asked.names[i], real.names[i])) return;
  }
  std::optional<std::string> current = base_of(real.drive, real.rooted);
  if (!current || !host_entry_exists(resolve_known(real, *current))) return;
  for (std::size_t i = 0; i < asked.names.size(); ++i) {
    std::string next = host_join(*current, real.names[i]);
    found_.emplace(host_join(*current, asked.names[i]), next);
    current = std::move(next);
  }
}

std::optional<std::string> FileSystem::resolve_prefix(const DosPath& path,
                                                      std::size_t count) {
  std::optional<std::string> current = base_of(path.drive, path.rooted);
  for (std::size_t i = 0; current && i < count; ++i) {
    current = find_entry(*current, path.names[i]);
  }
  return current;
}

std::optional<std::string> FileSystem::find(std::string_view path) {
  const DosPath parsed = parse_dos_path(path);
  if (parsed.drive == '\0' && !parsed.rooted && parsed.names.empty()) {
    return std::nullopt;
  }
  return resolve_prefix(parsed, parsed.names.size());
}

std::optional<std::string> FileSystem::parent_of(std::string_view path) {
  const DosPath parsed = parse_dos_path(path);
  if (parsed.names.empty()) return std::nullopt;
  return resolve_prefix(parsed, parsed.names.size() - 1);
}

std::optional<std::pair<std::string, std::string>> FileSystem::place_for_create(
    std::string_view path) {
  const DosPath parsed = parse_dos_path(path);
  if (parsed.names.empty()) return std::nullopt;
  std::optional<std::string> dir =
      resolve_prefix(parsed, parsed.names.size() - 1);
  if (!dir) return std::nullopt;
  return std::make_pair(*dir, parsed.names.back());
}

std::optional<std::string> FileSystem::name_for_create(std::string_view path) {
  auto place = place_for_create(path);
  if (!place) return std::nullopt;
  if (std::optional<std::string> existing =
          find_entry(place->first, place->second)) {
    return existing;
  }
  return host_join(place->first, place->second);
}

File FileSystem::open_for_reading(std::string_view path) {
  std::optional<std::string> host = find(path);
  return host ? open_host_for_reading(*host) : File();
}

File FileSystem::open_for_update(std::string_view path) {
  std::optional<std::string> host = find(path);
  return host ? open_host_for_update(*host) : File();
}

File FileSystem::open_for_append(std::string_view path) {
  std::optional<std::string> host = find(path);
  return host ? open_host_for_append(*host) : File();
}

File FileSystem::create_exclusive(std::string_view path) {
  auto place = place_for_create(path);
  if (!place) return File();
  const auto& [dir, name] = *place;
  if (find_entry(dir, name)) return File();
  File file = create_host_exclusive(host_join(dir, name));
  // A listing made before the file existed must now know it, or a later
  // lookup in another letter case would miss it.
  if (file.is_open()) {
    if (auto it = listings_.find(dir); it != listings_.end()) {
      auto& names = it->second;
      names.insert(std::lower_bound(names.begin(), names.end(), name), name);
    }
  }
  return file;
}

}  // namespace vornakel::platform
