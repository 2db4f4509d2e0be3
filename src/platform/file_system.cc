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

const std::vector<std::string>& FileSystem::listing_of(const std::string& dir) {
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
  if (host_entry_exists(exact)) return exact;
  if (name == "." || name == "..") return std::nullopt;
  for (const std::string& candidate : listing_of(dir)) {
    if (equals_ignoring_ascii_case(candidate, name)) {
      return host_join(dir, candidate);
    }
  }
  return std::nullopt;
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

std::optional<std::string> FileSystem::name_for_create(std::string_view path) {
  const DosPath parsed = parse_dos_path(path);
  if (parsed.names.empty()) return std::nullopt;
  std::optional<std::string> dir =
      resolve_prefix(parsed, parsed.names.size() - 1);
  if (!dir) return std::nullopt;
  const std::string& name = parsed.names.back();
  if (std::optional<std::string> existing = find_entry(*dir, name)) {
    return existing;
  }
  return host_join(*dir, name);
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
  std::optional<std::string> host = name_for_create(path);
  return host ? create_host_exclusive(*host) : File();
}

}  // namespace vornakel::platform
