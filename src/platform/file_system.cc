#include "platform/file_system.h"

#include <errno.h>

#include <algorithm>
#include <utility>

#include "common/text.h"

namespace vornakel::platform {

Result<std::string> FileSystem::base_of(char drive, bool rooted) {
  if (drive == '\0') return rooted ? std::string("/") : std::string();
  if (std::optional<std::string> mapped = env_.get(drive_variable(drive));
      mapped && !mapped->empty()) {
    return *mapped;
  }
  if (auto native = disk_.drive_root(drive)) return std::move(*native);
  return Failure::unmapped_drive(drive);
}

DosPath FileSystem::parse(std::string_view path) {
  DosPath parsed = parse_dos_path(path);
  // A DOS-rooted path has no drive of its own (dos_path.h).
  if (parsed.dos_rooted) parsed.drive = current_drive().value_or('\0');
  // A DOS path stays on its drive, whatever its names; a host path's ".."
  // is the host's.
  if (parsed.drive != '\0') keep_within_drive(parsed);
  return parsed;
}

namespace {

// True when `folder` is `base` or lies below it; both are host paths,
// compared name by name.
bool holds(std::string_view base, std::string_view folder) {
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) {
    base.remove_suffix(1);
  }
  if (base.empty() || folder.substr(0, base.size()) != base) return false;
  if (folder.size() == base.size() || base == "/") return true;
  const char next = folder[base.size()];
  return next == '/' || next == '\\';
}

}  // namespace

std::optional<char> FileSystem::current_drive() {
  if (program_folder_.empty()) return std::nullopt;
  if (!current_drive_) {
    // The drive whose folder holds the program's folder most closely, the
    // names compared as given; only when none does are the links in them
    // resolved.
    current_drive_ = drive_holding(program_folder_, false);
    if (!*current_drive_) current_drive_ = drive_holding(program_folder_, true);
  }
  return *current_drive_;
}

std::optional<char> FileSystem::drive_holding(const std::string& host_folder,
                                              bool resolve_links) const {
  const std::optional<std::string> folder =
      resolve_links ? disk_.real_path(host_folder) : host_folder;
  if (!folder) return std::nullopt;
  std::optional<char> best;
  std::size_t longest = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::optional<std::string> mapped = env_.get(drive_variable(drive));
    if (!mapped || mapped->empty()) continue;
    if (resolve_links) mapped = disk_.real_path(*mapped);
    if (mapped && holds(*mapped, *folder) && mapped->size() > longest) {
      longest = mapped->size();
      best = drive;
    }
  }
  return best;
}

const Result<std::vector<std::string>>& FileSystem::listing_of(
    const std::string& dir) {
  if (auto it = listings_.find(dir); it != listings_.end()) return it->second;
  Result<std::vector<std::string>> names =
      disk_.list(dir.empty() ? std::string(".") : dir);
  if (names) {
    std::sort(names->begin(), names->end());
  } else if (names.failure().error_number == ENOENT ||
             names.failure().error_number == ENOTDIR) {
    // What is no folder holds no name in another case. Any other failure
    // leaves it unknown whether one is there, so it is told.
    names = std::vector<std::string>();
  }
  ++directories_listed_;
  return listings_.emplace(dir, std::move(names)).first->second;
}

Result<std::string> FileSystem::find_entry(const std::string& dir,
                                           const std::string& name) {
  std::string exact = host_join(dir, name);
  // Entries found once are taken as found for the rest of the run. Misses
  // are not kept, since the run itself may create the entry.
  if (auto it = found_.find(exact); it != found_.end()) return it->second;
  std::optional<std::string> found;
  const Result<EntryKind> kind = disk_.kind(exact);
  if (kind) {
    found = exact;
  } else if (kind.failure().error_number == EILSEQ) {
    return kind.failure();  // a name that no entry of this host can have
  } else if (name != "." && name != "..") {
    const Result<std::vector<std::string>>& names = listing_of(dir);
    if (!names) return names.failure();
    const auto match = std::find_if(
        names->begin(), names->end(), [&](const std::string& candidate) {
          return equals_ignoring_ascii_case(candidate, name);
        });
    if (match != names->end()) found = host_join(dir, *match);
  }
  if (!found) return Failure::host(std::move(exact), ENOENT);
  found_.emplace(std::move(exact), *found);
  return std::move(*found);
}

void FileSystem::add_known_path(std::string_view path,
                                std::string_view host_path) {
  const DosPath asked = parse(path);
  const DosPath real = parse(host_path);
  if (asked.drive != real.drive || asked.rooted != real.rooted ||
      !std::equal(asked.names.begin(), asked.names.end(), real.names.begin(),
                  real.names.end(), equals_ignoring_ascii_case)) {
    return;
  }
  Result<std::string> current = base_of(real.drive, real.rooted);
  if (!current || !disk_.kind(found_spelling(real, *current))) return;
  std::string folder = *current;
  for (std::size_t i = 0; i < asked.names.size(); ++i) {
    std::string next = host_join(folder, real.names[i]);
    found_.emplace(host_join(folder, asked.names[i]), next);
    folder = std::move(next);
  }
}

std::string FileSystem::found_spelling(const DosPath& path,
                                       std::string base) const {
  for (const std::string& name : path.names) {
    std::string next = host_join(base, name);
    if (auto it = found_.find(next); it != found_.end()) next = it->second;
    base = std::move(next);
  }
  return base.empty() ? std::string(".") : base;
}

Result<std::string> FileSystem::resolve_prefix(const DosPath& path,
                                               std::size_t count) {
  Result<std::string> base = base_of(path.drive, path.rooted);
  if (!base) return base;
  std::string current = *base;
  for (std::size_t i = 0; i < count; ++i) {
    Result<std::string> next = find_entry(current, path.names[i]);
    if (!next) return next.failure();
    current = std::move(*next);
  }
  return current;
}

Result<std::string> FileSystem::find(std::string_view path) {
  const DosPath parsed = parse(path);
  if (parsed.drive == '\0' && !parsed.rooted && parsed.names.empty()) {
    return Failure::host(std::string(path), ENOENT);
  }
  return resolve_prefix(parsed, parsed.names.size());
}

std::string FileSystem::shown_path(std::string_view path) {
  Result<std::string> host = find(path);
  return host ? std::move(*host) : std::string(path);
}

Result<std::string> FileSystem::parent_of(std::string_view path) {
  const DosPath parsed = parse(path);
  if (parsed.names.empty()) return Failure::host(std::string(path), ENOENT);
  return resolve_prefix(parsed, parsed.names.size() - 1);
}

Result<std::pair<std::string, std::string>> FileSystem::place_for_create(
    std::string_view path) {
  Result<std::string> dir = parent_of(path);
  if (!dir) return dir.failure();
  return std::make_pair(std::move(*dir), parse(path).names.back());
}

Result<std::string> FileSystem::name_for_create(std::string_view path) {
  auto place = place_for_create(path);
  if (!place) return place.failure();
  Result<std::string> existing = find_entry(place->first, place->second);
  if (existing || existing.failure().error_number != ENOENT) return existing;
  return host_join(place->first, place->second);
}

Result<File> FileSystem::open_found(std::string_view path, OpenMode mode) {
  const DosPath parsed = parse(path);
  if (parsed.names.empty()) return Failure::host(std::string(path), ENOENT);
  Result<std::string> base = base_of(parsed.drive, parsed.rooted);
  if (!base) return base.failure();
  // The whole path is tried first, each name spelt as an earlier lookup
  // found it on disk (the program's own folder is known from the start) or
  // else as asked: it is what the program usually finds, and the open
  // itself tells that every name on the way is there. Only a miss costs a
  // lookup, name by name, regardless of case; so does a refusal, whose
  // message must name the entry as it is on disk (a host whose names ignore
  // case opens the asked spelling too).
  if (Result<File> file = disk_.open(found_spelling(parsed, *base), mode)) {
    return file;
  }
  const Result<std::string> host = resolve_prefix(parsed, parsed.names.size());
  if (!host) return host.failure();
  return disk_.open(*host, mode);
}

void FileSystem::note_created(std::string_view path,
                              const std::string& host_path) {
  auto place = place_for_create(path);
  if (!place) return;
  const auto& [dir, name] = *place;
  // A listing made before the file existed must now know it, or a later
  // lookup in another letter case would miss it.
  if (auto it = listings_.find(dir); it != listings_.end() && it->second) {
    auto& names = *it->second;
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) names.insert(at, name);
  }
  found_.emplace(host_join(dir, name), host_path);
}

}  // namespace vornakel::platform
