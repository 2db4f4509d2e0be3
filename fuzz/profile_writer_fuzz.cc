// The integer lookup and the key writer on real files, against the plain
// reading of a profile (profile_model.h): the number read, the whole new
// content of the file, the value read back, and nothing left beside it.
//
// Input: one byte for the integer lookup's default, one byte of flags (bit
// 0: there is no profile yet), then the section, the key and the value,
// each ended by LF, then the profile's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "config/profile.h"
#include "config/profile_writer.h"
#include "fuzz_support.h"
#include "platform/file_system.h"
#include "profile_model.h"
#include "testing/map_environment.h"

namespace vornakel {
namespace {

constexpr std::size_t kIntDigits = 5;

std::int16_t expected_int(const std::vector<std::string>& lines,
                          std::string_view section, std::string_view key,
                          std::int16_t default_value) {
  const std::optional<std::string> value =
      fuzzing::entry_value(lines, section, key);
  if (!value || value->empty()) return default_value;
  std::size_t digits = 0;
  while (digits < value->size() && digits < kIntDigits &&
         (*value)[digits] >= '0' && (*value)[digits] <= '9') {
    ++digits;
  }
  return parse_decimal16(std::string_view(*value).substr(0, digits));
}

// An entry that would not read back: no single line, or a value that a
// lookup would not give whole (it holds "=", or is longer than 64 KiB).
bool refused(std::string_view section, std::string_view key,
             std::string_view value) {
  constexpr std::string_view kBreaks("\r\n\x1a", 3);
  return key.empty() || section.find_first_of(kBreaks) != section.npos ||
         key.find_first_of(kBreaks) != key.npos ||
         value.find_first_of(kBreaks) != value.npos ||
         value.find('=') != value.npos || value.size() > 65536;
}

// What keeps an existing profile from being set (see set_profile_entry):
// UTF-16, told by its first bytes, and a section that a UTF-8 byte-order
// mark hides on the first line, with no header of it after; the words the
// refusal holds, or nullopt.
std::optional<std::string_view> refused_encoding(
    std::string_view old_bytes, const std::vector<std::string>& lines,
    std::string_view section) {
  if (encoding_of(old_bytes.substr(0, kEncodingProbeBytes)) ==
      ProfileEncoding::kUtf16) {
    return " is UTF-16 text ";
  }
  if (!fuzzing::header_index(lines, section) && !lines.empty() &&
      lines[0] ==
          std::string(kUtf8ByteOrderMark) + "[" + std::string(section) + "]") {
    return " starts with a UTF-8 byte-order mark, which hides the [";
  }
  return std::nullopt;
}

// The lines the rewrite leaves: the entry replaced in place, or put before
// the empty line that ends the section (or at the end of the file), or a
// new section at the end.
std::string expected_content(std::vector<std::string> lines,
                             std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::string entry = std::string(key) + "=" + std::string(value);
  const std::optional<std::size_t> header =
      fuzzing::header_index(lines, section);
  if (!header) {
    lines.insert(lines.end(), {"", "[" + std::string(section) + "]", entry});
  } else {
    const std::size_t at = fuzzing::entry_index(lines, *header, key);
    const auto position = lines.begin() + static_cast<std::ptrdiff_t>(at);
    if (at < lines.size() && !lines[at].empty()) {
      *position = entry;
    } else {
      lines.insert(position, entry);
    }
  }
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace
}  // namespace vornakel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vornakel;
  fuzzing::FieldReader input(data, size);
  const auto default_value =
      static_cast<std::int16_t>(static_cast<std::int8_t>(input.take_byte()));
  const std::uint8_t flags = input.take_byte();
  const std::string_view section = input.take();
  const std::string_view key = input.take();
  const std::string_view value = input.take();
  const std::string_view old_bytes = input.rest();
  const bool exists = (flags & 1u) == 0;

  static const std::string root = fuzzing::scratch_dir() + "/c";
  static const bool made = std::filesystem::create_directories(root);
  fuzzing::check(made, "making the profile's folder");
  // Every input starts with the folder empty: what the last one left in it
  // (the profile, the lock file) goes.
  for (const std::string& left : folder_names(root)) {
    fuzzing::remove_tree(root + "/" + left);
  }
  // An existing profile is stored in another letter case than the path
  // asks for, and keeps its name; a new one is named as the path gives it.
  const std::string name = exists ? "SfBbS.iNi" : "SFBBS.INI";
  const std::string file = root + "/" + name;
  if (exists) fuzzing::write_file(file, old_bytes);

  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", root}});
  platform::FileSystem fs(env, platform::host_disk());
  const char* const path = "C:\\SFBBS.INI";

  const std::vector<std::string> old_lines =
      fuzzing::dos_lines(exists ? old_bytes : std::string_view());
  Profile before = Profile::open(path, fs);
  const std::optional<std::int16_t> number =
      get_profile_int(before, {section, key}, default_value);
  if (exists) {
    fuzzing::check(
        number == expected_int(old_lines, section, key, default_value),
        "the integer read");
  } else {
    fuzzing::check(!number, "no profile gives no number");
  }

  const Status result = set_profile_entry(section, key, value, path, fs);
  const std::string new_bytes = fuzzing::read_file(file);
  if (refused(section, key, value)) {
    fuzzing::check(
        !result.ok() &&
            (result.failure().reason() == "the key is empty" ||
             result.failure().reason() == "the section, key or value holds CR, "
                                          "LF or Ctrl-Z" ||
             result.failure().reason() == "the value holds =" ||
             result.failure().reason() == "the value is longer than the 65536 "
                                          "bytes a lookup gives"),
        "an entry that would not read back is refused");
    fuzzing::check(
        exists ? new_bytes == old_bytes : !std::filesystem::exists(file),
        "a refused entry leaves the profile alone");
    return 0;
  }
  if (const std::optional<std::string_view> why =
          exists ? refused_encoding(old_bytes, old_lines, section)
                 : std::nullopt) {
    const std::string reason = result.ok() ? "" : result.failure().reason();
    fuzzing::check(!result.ok() && reason.find(*why) != std::string::npos &&
                       reason.ends_with("; the file is left as it was"),
                   "a profile whose encoding hides the entry is refused");
    fuzzing::check(new_bytes == old_bytes,
                   "a refused profile is left as it was");
    return 0;
  }
  fuzzing::check(result.ok(), "the entry is written");
  fuzzing::check(new_bytes == expected_content(old_lines, section, key, value),
                 "the new content of the profile");
  // The writers' lock file stays; a new profile's is named as it is.
  std::vector<std::string> names = folder_names(root);
  std::sort(names.begin(), names.end());
  fuzzing::check(names == std::vector<std::string>{"." + name + ".lock", name},
                 "nothing but the lock file is left beside the profile");

  // The entry reads back whole: a written value holds no "=".
  Profile after = Profile::open(path, fs);
  fuzzing::check(get_profile_string(after, {section, key}, "(missing)",
                                    value.size()) == value,
                 "the value reads back");
  return 0;
}
