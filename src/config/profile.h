// Reading profile files such as SFBBS.INI: "[SECTION]" header lines, then
// "KEY=value" entries up to the first empty line.
//
// Matching rules shared by every profile operation:
// - a section begins at a line that is exactly "[" + section + "]", letters
//   compared with their case;
// - its entries run to the first empty line or the end of the file;
// - an entry matches a key when the line begins with the key (a prefix
//   match, with case), and the first matching line wins;
// - the value is the text after the line's last "="; a line that begins
//   with the key but holds no "=" is passed over like any other line.
// Lines of any length are single lines; the reader keeps the first 64 KiB of
// a line and of its value, so a key or value longer than that cannot match
// or is cut there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_text.h"
#include "platform/file_system.h"

namespace vornakel {

// Reads the next line of a profile. True with the line (line break
// removed); false at the end of the file, at a Ctrl-Z byte or on a read
// error. A last line without a line break is read as a line.
bool read_profile_line(platform::DosTextReader& reader,
                       platform::DosTextLine& line);

// "[" + section + "]".
std::string section_header(std::string_view section);

// True when `line` is exactly `header`.
bool is_header_line(const platform::DosTextLine& line, std::string_view header);

// True when `line` begins with `key` and holds an "=", so it is the key's
// entry.
bool is_entry_for(const platform::DosTextLine& line, std::string_view key);

// Looks up `key` in `section` of the profile at `path` and leaves the value
// in `out`, cut to `size` - 1 characters. A missing section or key gives
// `default_value`, cut the same way. Returns the length of `out`.
// When the file cannot be opened, returns 0 and leaves `out` as it was.
// Requires size >= 1.
std::size_t get_profile_string(std::string_view section, std::string_view key,
                               std::string_view default_value, std::string& out,
                               std::size_t size, std::string_view path,
                               platform::FileSystem& fs);

}  // namespace vornakel
