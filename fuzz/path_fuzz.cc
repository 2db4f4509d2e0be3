// DOS path parsing and the host lookup on a small tree with names in mixed
// case, a link to a folder, a dangling link and names that differ only in
// case. Drives C: and D: are mapped, every other drive is not.
//
// Input: lines of one operation each: a letter, then a DOS path.
//   f find   p parent_of   c name_for_create   x create (as the programs do)
//   r open_for_reading   a open_for_append   u open_for_update
// Only paths on the mapped drives without "." or ".." names are opened or
// created, so nothing outside the scratch folder is ever written; those
// with such names are only looked up, and must stay on their drive.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "testing/map_environment.h"

namespace vornakel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxOperations = 16;

const std::string& root() {
  static const std::string dir = fuzzing::scratch_dir() + "/tree";
  return dir;
}

std::string drive_c() { return root() + "/c"; }
std::string drive_d() { return root() + "/d"; }

// The checks ask the host directly with lstat and readdir: through
// std::filesystem, every path and every listed name is split into parts on
// the heap, which cost more than the lookup under test.
bool entry_exists(const std::string& path) {
  struct stat info {};
  return path.find('\0') == std::string::npos &&
         ::lstat(path.c_str(), &info) == 0;
}

// The names in `folder` but "." and ".."; none when it cannot be listed.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()),
                                                ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

void build_tree() {
  fuzzing::remove_tree(root());
  const std::string c = drive_c();
  for (const char* dir : {"SF", "sf", "Fd", "deep/Er/path", "dIr"}) {
    fs::create_directories(c + "/" + dir);
  }
  fs::create_directories(drive_d());
  for (const char* file : {"SF/SFDOORS.DAT", "SF/SfDoors.dat", "sf/Other.txt",
                           "Fd/lastcall.fd", "MiXeD",
                           "\xe4"
                           "bc",
                           "deep/Er/path/FILE.TXT", "dIr/a", "dIr/A"}) {
    fuzzing::write_file(c + "/" + file, "x");
  }
  fs::create_directory_symlink("SF", c + "/Link");
  fs::create_symlink("nowhere", c + "/dangling");
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The parsed path must be the text's own drive, rooting and names.
void check_parse(std::string_view text, const platform::DosPath& parsed) {
  std::string_view rest = text;
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') ||
       (text[0] >= 'a' && text[0] <= 'z'))) {
    fuzzing::check(parsed.drive == to_upper_ascii_copy(text.substr(0, 1))[0],
                   "the drive letter, upper-cased");
    rest.remove_prefix(2);
  } else {
    fuzzing::check(parsed.drive == '\0', "no drive without a letter and ':'");
  }
  fuzzing::check(parsed.rooted == (!rest.empty() && is_separator(rest[0])),
                 "rooted when a separator follows the drive");
  std::vector<std::string> names;
  std::string current;
  for (char c : rest) {
    if (!is_separator(c)) {
      current.push_back(c);
    } else if (!current.empty()) {
      names.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) names.push_back(current);
  fuzzing::check(parsed.names == names, "the names between the separators");
}

// A name that the lookup reads as "." or "..": dots alone, blanks after
// them or not ("...", ". ").
bool has_dot_name(const platform::DosPath& parsed) {
  return std::any_of(
      parsed.names.begin(), parsed.names.end(), [](const std::string& n) {
        const std::size_t dots = std::min(n.find_first_not_of('.'), n.size());
        return dots > 0 && n.find_first_not_of(' ', dots) == std::string::npos;
      });
}

std::optional<std::string> base_of(char drive) {
  if (drive == 'C') return drive_c();
  if (drive == 'D') return drive_d();
  return std::nullopt;
}

// Some entry on the host that the path names regardless of letter case.
bool reachable(const std::string& base, const std::vector<std::string>& names) {
  std::string current = base;
  for (const std::string& name : names) {
    if (entry_exists(current + "/" + name)) {
      current += "/" + name;
      continue;
    }
    std::optional<std::string> match;
    for (const std::string& candidate : names_in(current)) {
      if (equals_ignoring_ascii_case(candidate, name) &&
          (!match || candidate < *match)) {
        match = candidate;
      }
    }
    if (!match) return false;
    current += "/" + *match;
  }
  return true;
}

// `host` names `names` below `base`, one name at a time regardless of case.
bool names_match(const std::string& host, const std::string& base,
                 const std::vector<std::string>& names) {
  if (host.compare(0, base.size(), base) != 0) return false;
  std::vector<std::string> parts;
  std::string_view rest = std::string_view(host).substr(base.size());
  while (!rest.empty()) {
    if (rest.front() != '/') return false;
    rest.remove_prefix(1);
    const std::size_t end = rest.find('/');
    parts.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  if (parts.size() != names.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!equals_ignoring_ascii_case(parts[i], names[i])) return false;
  }
  return true;
}

std::string joined(const std::string& base,
                   const std::vector<std::string>& names) {
  std::string path = base;
  for (const std::string& name : names) path += "/" + name;
  return path;
}

std::optional<std::string> found_by(const Result<std::string>& lookup) {
  if (!lookup) return std::nullopt;
  return *lookup;
}

// Adds the host path of each file it creates to `created`, the only change
// an operation makes to the tree.
void run_operation(char operation, std::string_view text,
                   platform::FileSystem& fs, std::set<char>& unmapped,
                   std::vector<std::string>& created) {
  const platform::DosPath parsed = platform::parse_dos_path(text);
  check_parse(text, parsed);

  const std::optional<std::string> found = found_by(fs.find(text));
  const std::size_t listed = fs.directories_listed();
  fuzzing::check(found_by(fs.find(text)) == found,
                 "a second lookup gives the same");
  fuzzing::check(fs.directories_listed() == listed, "a folder is listed once");

  if (parsed.drive != '\0' && !base_of(parsed.drive)) {
    unmapped.insert(parsed.drive);
    const Result<std::string> lookup = fs.find(text);
    fuzzing::check(
        !lookup && lookup.failure().kind == Failure::Kind::kUnmappedDrive &&
            lookup.failure().drive == parsed.drive && !fs.name_for_create(text),
        "nothing on an unmapped drive, which the failure names");
    return;
  }
  const std::optional<std::string> base = base_of(parsed.drive);
  if (base && has_dot_name(parsed)) {
    // However many ".." a DOS path holds, it stays in its drive's folder.
    const auto inside = [&](const std::optional<std::string>& host) {
      return !host || host->compare(0, base->size(), *base) == 0;
    };
    fuzzing::check(inside(found), "a found entry lies on the path's drive");
    fuzzing::check(inside(found_by(fs.name_for_create(text))),
                   "a name to create lies on the path's drive");
  }
  if (!base || has_dot_name(parsed)) return;

  if (found) {
    fuzzing::check(entry_exists(*found), "a found entry exists");
    fuzzing::check(names_match(*found, *base, parsed.names),
                   "a found entry has the path's names");
  } else {
    fuzzing::check(!reachable(*base, parsed.names),
                   "an entry that exists is found");
  }
  const std::string exact = joined(*base, parsed.names);
  if (entry_exists(exact)) {
    fuzzing::check(found == exact, "the exact name wins");
  }

  const std::optional<std::string> to_create =
      found_by(fs.name_for_create(text));
  if (to_create) {
    fuzzing::check(!parsed.names.empty(), "a name to create");
    fuzzing::check(names_match(*to_create, *base, parsed.names),
                   "the name to create has the path's names");
    fuzzing::check(!found || to_create == found,
                   "an existing entry is used for creating");
  }
  const bool parent = fs.parent_of(text).ok();
  fuzzing::check(!to_create || parent, "a name to create has a folder");

  switch (operation) {
    case 'x': {
      // Created as the programs create a file: under the name that
      // name_for_create() gives, never over an entry, then noted.
      const auto create = [&] {
        const std::optional<std::string> host =
            found_by(fs.name_for_create(text));
        if (!host || !fs.disk().open(*host, platform::OpenMode::kCreate)) {
          return false;
        }
        fs.note_created(text, *host);
        return true;
      };
      if (!create()) return;
      fuzzing::check(!found, "only a new name is created");
      const std::optional<std::string> now = found_by(fs.find(text));
      fuzzing::check(now && entry_exists(*now), "a created file is found");
      created.push_back(*now);
      fuzzing::check(now == to_create, "created under the name given");
      // Only the last name changes case: the folders could otherwise lead
      // to another folder whose name differs only in case.
      std::string other_case = std::string(text);
      const std::size_t last = other_case.find_last_of("\\/:");
      for (char& c : std::span(other_case)
                         .subspan(last == std::string::npos ? 0 : last + 1)) {
        if (c >= 'a' && c <= 'z') {
          c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c - 'A' + 'a');
        }
      }
      fuzzing::check(fs.find(other_case).ok(),
                     "a created file is found in another letter case");
      fuzzing::check(!create(), "a file is created once");
      return;
    }
    case 'r':
      fuzzing::check(!fs.open_for_reading(text) || found,
                     "only an entry found is opened");
      break;
    case 'a':
      fuzzing::check(!fs.open_for_append(text) || found,
                     "only an entry found is opened");
      break;
    case 'u':
      fuzzing::check(!fs.open_for_update(text) || found,
                     "only an entry found is opened");
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace vornakel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vornakel;
  // The tree is made once; an input only adds files to it, which are
  // removed again at its end, so every input starts from the same tree.
  static bool built = false;
  if (!built) build_tree();
  built = true;

  testing::MapEnvironment env(
      {{"VORNAKEL_DRIVE_C", drive_c()}, {"VORNAKEL_DRIVE_D", drive_d()}});
  platform::FileSystem fs(env, platform::host_disk());
  std::set<char> unmapped;
  std::vector<std::string> created;
  fuzzing::FieldReader input(data, size);
  for (std::size_t i = 0; i < kMaxOperations && !input.rest().empty(); ++i) {
    const std::string_view line = input.take();
    if (line.empty()) continue;
    run_operation(line[0], line.substr(1), fs, unmapped, created);
  }
  for (const std::string& path : created) {
    std::error_code error;
    // A file that cannot be removed leaves a tree of unknown shape: the next
    // input gets a new one.
    if (!std::filesystem::remove(path, error)) built = false;
  }
  return 0;
}
