#include "config/profile.h"

namespace vornakel {

bool read_profile_line(platform::DosTextReader& reader,
                       platform::DosTextLine& line) {
  return reader.next(line);
}

std::string section_header(std::string_view section) {
  std::string header = "[";
  header.append(section);
  header.push_back(']');
  return header;
}

bool is_header_line(const platform::DosTextLine& line,
                    std::string_view header) {
  return line.is_whole() && line.head == header;
}

bool is_entry_for(const platform::DosTextLine& line, std::string_view key) {
  return line.has_marker && line.head.size() >= key.size() &&
         std::string_view(line.head).substr(0, key.size()) == key;
}

std::size_t get_profile_string(std::string_view section, std::string_view key,
                               std::string_view default_value, std::string& out,
                               std::size_t size, std::string_view path,
                               platform::FileSystem& fs) {
  platform::File file = fs.open_for_reading(path);
  if (!file.is_open()) return 0;
  platform::DosTextReader reader(file, '=');
  platform::DosTextLine line;
  const std::size_t limit = size > 0 ? size - 1 : 0;
  const std::string header = section_header(section);

  std::string_view found = default_value;
  bool in_section = false;
  while (read_profile_line(reader, line)) {
    if (!in_section) {
      in_section = is_header_line(line, header);
      continue;
    }
    if (line.length == 0) break;  // an empty line ends the section
    if (is_entry_for(line, key)) {
      found = line.after_marker;
      break;
    }
  }
  // The default, like a value, is cut so that it always fits with its
  // terminator.
  out.assign(found.substr(0, limit));
  return out.size();
}

}  // namespace vornakel
