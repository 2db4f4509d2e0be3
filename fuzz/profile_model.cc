/*
 * Works on a list of lines cut once from the bytes. entry_value passes the index from header_index
 * to entry_index, then cuts the value from the line that index names.
 */
#include "profile_model.h"

namespace vornakel::fuzzing {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

std::vector<std::string> dos_lines(std::string_view bytes) {
  // Whole lines at a time: a byte at a time, the coverage hooks on each
  // append cost more than the profile reader under test, with lines of
  // 64 KiB.
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Just one CR goes: "a\r\r\n" leaves "a\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (end == std::string_view::npos) {
      if (!line.empty()) lines.emplace_back(line);
      return lines;
    }
    lines.emplace_back(line);
    bytes.remove_prefix(end + 1);
  }
}

std::optional<std::size_t> header_index(const std::vector<std::string>& lines,
                                        std::string_view section) {
  const std::string header = "[" + std::string(section) + "]";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == header) return i;
  }
  return std::nullopt;
}

std::size_t entry_index(const std::vector<std::string>& lines,
                        std::size_t header, std::string_view key) {
  std::size_t i = header + 1;
  // Only an empty line ends a section, so a following "[other]" header does not stop the search.
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& line = lines[i];
    // A prefix match: key "ab" also takes "abc=1", and an empty key takes the first line with "=".
    // compare clamps at the end of a shorter line.
    if (line.compare(0, key.size(), key) == 0 &&
        line.find('=') != std::string::npos) {
      break;
    }
  }
  return i;
}

std::optional<std::string> entry_value(const std::vector<std::string>& lines,
                                       std::string_view section,
                                       std::string_view key) {
  const std::optional<std::size_t> header = header_index(lines, section);
  if (!header) return std::nullopt;
  const std::size_t at = entry_index(lines, *header, key);
  // The size test must come first, since that index has no line.
  if (at == lines.size() || lines[at].empty()) return std::nullopt;
  // rfind succeeds because entry_index stops at a non-empty line only if it holds "="; "k=a=b"
  // gives "b".
  return lines[at].substr(lines[at].rfind('=') + 1);
}

}  // namespace vornakel::fuzzing
