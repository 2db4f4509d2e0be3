/*
 * Looks up sections and values in a profile by reading its file in passes, keeping only the place
 * where a section's entries begin. A lookup goes through place_of(), which searches for a section
 * the first time it is named, and then reads from that place to the first empty line. A failed
 * open or read is kept in the profile, and get_profile_string() answers it with nullopt, so that
 * it is not taken for a missing key, which gets the default.
 */
#include "config/profile.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace vornakel {

std::string section_header(std::string_view section) {
  return "[" + std::string(section) + "]";
}

// The reader keeps only the start of a long line, so an equal head is not enough: the line must
// also be whole.
bool is_header_line(const platform::DosTextLine& line,
                    std::string_view header) {
  return line.is_whole() && line.head == header;
}

// This is a prefix test, so the first line that starts with the key answers: for ROOT_DIR1, a
// ROOT_DIR12=... that stands above it is taken.
bool is_entry_for(const platform::DosTextLine& line, std::string_view key) {
  return line.has_marker && line.head.starts_with(key);
}

Profile Profile::open(std::string_view path, platform::FileSystem& fs) {
  Profile profile;
  Result<platform::File> file = fs.open_for_reading(path);
  if (file) {
    profile.file_ = std::move(*file);
  } else {
    profile.failure_ = file.failure();
  }
  return profile;
}

Profile::SectionPlace& Profile::place_of(std::string_view section) {
  // A section that was not found has an entry too, so it costs one pass, not one per lookup. The
  // find() below cannot miss, because locate_sections() adds the name before it can return.
  if (!sections_.contains(section)) locate_sections({std::string(section)});
  return sections_.find(section)->second;
}

bool Profile::has_section(std::string_view section) {
  return is_open() && place_of(section).entries.has_value();
}

std::optional<std::string> Profile::section_in_other_case(
    std::string_view section) {
  // The exact name is ruled out first because other_case may be set even so, when [bbs_info]
  // stands above [BBS_INFO].
  if (!is_open() || has_section(section)) return std::nullopt;
  return place_of(section).other_case;
}

// One pass over the text with the DOS text reader, which keeps only the
// start of each line, so memory stays small for a file and a line of any
// size.
void Profile::locate_sections(const std::vector<std::string>& sections) {
  struct Wanted {
    std::string header;
    // Points into sections_ while the loop below still adds to it, so the map must not move its
    // elements.
    SectionPlace* place;
  };
  std::vector<Wanted> wanted;
  for (const std::string& section : sections) {
    auto [it, inserted] = sections_.try_emplace(section);
    if (inserted) wanted.push_back({section_header(section), &it->second});
  }
  if (wanted.empty() || !is_open()) return;

  platform::DosTextReader reader(file_, '=');
  platform::DosTextLine line;
  // Ends early once every wanted header is found; a missing one makes the pass read the whole
  // file.
  while (!wanted.empty() && reader.next(line)) {
    if (!line.is_whole() || line.head.empty() || line.head[0] != '[') continue;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
      if (line.head == it->header) {
        // The position just past the header line is where find_value() starts. Dropping the name
        // from the list makes the first of two equal headers count, and since erase() invalidates
        // `it`, the loop is left at once.
        it->place->entries = reader.position();
        wanted.erase(it);
        break;
      }
      // Only the first such spelling is kept, and the search goes on, as the exact header may
      // still follow.
      if (!it->place->other_case &&
          equals_ignoring_ascii_case(line.head, it->header)) {
        it->place->other_case = line.head;
      }
    }
  }
  if (reader.failed()) note_read_failure(reader.error_number());
}

void Profile::note_read_failure(int error_number) {
  // Later failures do not replace the first.
  if (!read_failure_) read_failure_ = Failure::host("", error_number);
}

std::optional<std::string> Profile::find_value(const ProfileKey& key) {
  const SectionPlace& place = place_of(key.section);
  if (!place.entries) return std::nullopt;
  platform::DosTextReader reader(file_, '=', *place.entries);
  platform::DosTextLine line;
  // An empty line ends the section.
  while (reader.next(line) && line.length != 0) {
    if (is_entry_for(line, key.key)) return std::move(line.after_marker);
  }
  // The loop also ends when a read fails, which the nullopt alone would not tell from a missing
  // key.
  if (reader.failed()) note_read_failure(reader.error_number());
  return std::nullopt;
}

std::optional<std::string> Profile::key_in_other_case(const ProfileKey& key) {
  const SectionPlace& place = place_of(key.section);
  if (!place.entries) return std::nullopt;
  platform::DosTextReader reader(file_, '=', *place.entries);
  platform::DosTextLine line;
  std::optional<std::string> other;
  while (reader.next(line) && line.length != 0) {
    // An exact entry settles it, even below one in another case: the key is not misspelled.
    if (is_entry_for(line, key.key)) return std::nullopt;
    const std::string_view head(line.head);
    if (!other && line.has_marker &&
        equals_ignoring_ascii_case(head.substr(0, key.key.size()), key.key)) {
      other = std::string(head.substr(0, head.find('=')));
    }
  }
  if (reader.failed()) note_read_failure(reader.error_number());
  return other;
}

ProfileEncoding encoding_of(std::string_view start) {
  if (start.starts_with(kUtf8ByteOrderMark)) {
    return ProfileEncoding::kUtf8WithMark;
  }
  // Without a full pair, zero_at() would read past the end.
  if (start.size() < 2) return ProfileEncoding::kDosText;
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
    return ProfileEncoding::kUtf16;
  }
  // Without a mark: each of the first characters (one, or two when the
  // file has them) is a letter of ASCII or Latin-1 beside a zero byte, on
  // the same side, as UTF-16 writes them, little- or big-endian.
  const auto zero_at = [&start](std::size_t pair, std::size_t side) {
    return start[pair + side] == '\0' && start[pair + 1 - side] != '\0';
  };
  // The zero must be on the same side in both pairs: "[\0B\0" is UTF-16, "[\0\0B" is not. With two
  // or three bytes, the first pair decides alone.
  for (std::size_t side = 0; side < 2; ++side) {
    if (zero_at(0, side) && (start.size() < 4 || zero_at(2, side))) {
      return ProfileEncoding::kUtf16;
    }
  }
  return ProfileEncoding::kDosText;
}

std::string encoding_problem(ProfileEncoding encoding,
                             std::string_view host_path) {
  // What follows the path, in the order of ProfileEncoding.
  constexpr std::string_view kProblems[] = {
      "",
      " starts with a UTF-8 byte-order mark, so a section on its first line "
      "is not found: save it without one (as plain DOS text)",
      " is UTF-16 text (what Notepad saves as \"Unicode\"), in which no "
      "section or key is found: save it as plain DOS text (ANSI in Notepad's "
      "Save As)",
  };
  if (encoding == ProfileEncoding::kDosText) return std::string();
  // A new ProfileEncoding needs a text at its own place, or the index leaves the table.
  return std::string(host_path).append(
      kProblems[static_cast<std::size_t>(encoding)]);
}

Result<ProfileEncoding> encoding_of(platform::File& file) {
  std::array<char, kEncodingProbeBytes> start{};
  const Result<std::size_t> got = file.read_at(start.data(), start.size(), 0);
  if (!got) return got.failure();
  // Only the bytes that were read are judged, as the zeros filling the rest of `start` could pass
  // for UTF-16.
  return encoding_of(std::string_view(start.data(), *got));
}

ProfileEncoding Profile::encoding() {
  // The answer is kept after the first read. A failed read is noted and settles on kDosText, so it
  // is not tried again.
  if (!encoding_ && is_open()) {
    const Result<ProfileEncoding> read = encoding_of(file_);
    if (!read) note_read_failure(read.failure().error_number);
    encoding_ = read ? *read : ProfileEncoding::kDosText;
  }
  return encoding_.value_or(ProfileEncoding::kDosText);
}

std::optional<std::string> get_profile_string(Profile& profile,
                                              const ProfileKey& key,
                                              std::string_view default_value,
                                              std::size_t capacity) {
  if (!profile.is_open()) return std::nullopt;
  std::optional<std::string> value = profile.find_value(key);
  // Asked after the lookup, so that a read that broke off is not answered with the default.
  if (profile.failed()) return std::nullopt;
  // The default, like a value, is cut to the field's size.
  if (!value) return std::string(default_value.substr(0, capacity));
  if (value->size() > capacity) value->resize(capacity);
  return value;
}

std::optional<std::int16_t> get_profile_int(Profile& profile,
                                            const ProfileKey& key,
                                            std::int16_t default_value) {
  // The integer lookup holds this many digits of a value.
  constexpr std::size_t kIntDigits = 5;
  const std::optional<std::string> value =
      get_profile_string(profile, key, "", kIntDigits);
  if (!value) return std::nullopt;
  // A missing key arrives here as the empty default, so it and an empty value both give
  // default_value.
  if (value->empty()) return default_value;
  const std::string_view text(*value);
  // The cut at the first non-digit keeps parse_decimal16() from taking a sign or leading blanks,
  // so "-5" gives 0. Five digits can still exceed 16 bits: "70000" gives 4464.
  return parse_decimal16(text.substr(0, text.find_first_not_of("0123456789")));
}

}  // namespace vornakel
