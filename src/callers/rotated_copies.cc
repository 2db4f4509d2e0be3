#include "callers/rotated_copies.h"

#include <algorithm>
#include <map>

#include "common/text.h"
#include "platform/file.h"
#include "platform/host_path.h"

namespace vornakel {

namespace {

constexpr std::string_view kGzSuffix = ".gz";

bool ends_in_gz(std::string_view name) {
  return name.size() > kGzSuffix.size() &&
         equals_ignoring_ascii_case(name.substr(name.size() - kGzSuffix.size()),
                                    kGzSuffix);
}

// `path` up to and with its last separator ("" for a bare name).
std::string_view folder_part(std::string_view path) {
  return path.substr(0, path.size() - platform::last_path_name(path).size());
}

// The series of the log at `path` in `folder`: the folder, and the log's
// name upper-cased without its ".gz" and its rotation number.
std::string series_of(const Result<std::string>& folder,
                      std::string_view path) {
  std::string_view name = platform::last_path_name(path);
  const std::uint32_t rotation = log_rotation(name);
  if (ends_in_gz(name)) name.remove_suffix(kGzSuffix.size());
  if (rotation > 0) name = name.substr(0, name.rfind('.'));
  // A log whose folder cannot be found is a series of its own; it fails
  // when it is read.
  return (folder ? *folder : "?" + std::string(path)) + '\n' +
         to_upper_ascii_copy(name);
}

bool plain_first(const std::string& a, const std::string& b) {
  if (ends_in_gz(a) != ends_in_gz(b)) return !ends_in_gz(a);
  return a < b;
}

}  // namespace

std::uint32_t log_rotation(std::string_view path) {
  std::string_view name = platform::last_path_name(path);
  if (ends_in_gz(name)) name.remove_suffix(kGzSuffix.size());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 0;
  return decimal_digits(name.substr(dot + 1)).value_or(0);
}

std::optional<std::uint32_t> rotated_copy_number(std::string_view log_name,
                                                 std::string_view name) {
  if (name.size() < log_name.size() + 2 ||
      !equals_ignoring_ascii_case(name.substr(0, log_name.size()), log_name) ||
      name[log_name.size()] != '.') {
    return std::nullopt;
  }
  std::string_view digits = name.substr(log_name.size() + 1);
  if (ends_in_gz(digits)) digits.remove_suffix(kGzSuffix.size());
  if (digits.starts_with('0')) return std::nullopt;
  return decimal_digits(digits);
}

std::vector<ListedLog> list_logs(platform::FileSystem& fs,
                                 const std::vector<std::string>& given,
                                 bool rotated) {
  std::vector<ListedLog> logs;
  // The logs listed, so that none is read twice.
  FileSet listed(fs.disk());
  for (const std::string& path : given) {
    if (const Result<std::string> found = fs.find(path)) listed.insert(*found);
  }
  for (std::uint32_t place = 0; place < given.size(); ++place) {
    const std::string& path = given[place];
    const Result<std::string> folder = fs.parent_of(path);
    const std::string series = series_of(folder, path);
    logs.push_back({path, {}, log_rotation(path), place, series});
    if (!rotated || !folder) continue;
    const Result<std::vector<std::string>> names =
        fs.disk().list(folder->empty() ? "." : *folder);
    if (!names) continue;
    // The names of each rotation number's copies.
    std::map<std::uint32_t, std::vector<std::string>> copies;
    for (const std::string& name : *names) {
      if (const std::optional<std::uint32_t> number =
              rotated_copy_number(platform::last_path_name(path), name)) {
        copies[*number].push_back(name);
      }
    }
    for (auto& [number, names_of_number] : copies) {
      std::sort(names_of_number.begin(), names_of_number.end(), plain_first);
      ListedLog copy{std::string(folder_part(path)) + names_of_number.front(),
                     {},
                     number,
                     place,
                     series};
      bool listed_before = false;
      for (const std::string& name : names_of_number) {
        std::string host_path = platform::host_join(*folder, name);
        listed_before |= listed.contains(host_path);
        copy.found_at.push_back(std::move(host_path));
      }
      // A copy given, or found beside another log given, is read there.
      if (listed_before) continue;
      for (const std::string& host_path : copy.found_at)
        listed.insert(host_path);
      logs.push_back(std::move(copy));
    }
  }
  return logs;
}

}  // namespace vornakel
