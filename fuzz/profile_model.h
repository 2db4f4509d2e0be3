// The plain reading of a profile that the fuzz targets hold the profile
// code to: the whole file cut into DOS lines, then the rules of sections and
// entries applied to that list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornakel::fuzzing {

// The file's lines: a line ends at LF and loses one CR right before it, a
// Ctrl-Z byte ends the text, and what follows the last LF is a line unless
// it is empty (or a lone CR).
std::vector<std::string> dos_lines(std::string_view bytes);

// The index of the first line that is exactly "[" + section + "]".
std::optional<std::size_t> header_index(const std::vector<std::string>& lines,
                                        std::string_view section);

// Where the section's entry for `key` is, or where its entries end: the
// index of the first line after the header that begins with the key and
// holds an "=", or of the empty line that ends the section, or the number
// of lines. Requires a header at `header`.
std::size_t entry_index(const std::vector<std::string>& lines,
                        std::size_t header, std::string_view key);

// The text after the last "=" of the section's entry for `key`, or nullopt
// when the section or the entry is missing.
std::optional<std::string> entry_value(const std::vector<std::string>& lines,
                                       std::string_view section,
                                       std::string_view key);

}  // namespace vornakel::fuzzing
