// Reading profile files such as SFBBS.INI: "[SECTION]" header lines, then
// "KEY=value" entries up to the first empty line.
//
// Matching rules shared by every profile operation:
// - a section begins at a line that is exactly "[" + section + "]", letters
//   compared with their case; only the first such line counts;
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
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/dos_text.h"
#include "platform/file_system.h"

namespace vornakel {

// The most of a value that a lookup gives: the reader keeps this many bytes
// after a line's last "=".
inline constexpr std::size_t kLongestProfileValue =
    platform::DosTextLine::kKeptBytes;

// "[" + section + "]".
std::string section_header(std::string_view section);

// True when `line` is exactly `header`.
bool is_header_line(const platform::DosTextLine& line, std::string_view header);

// True when `line` begins with `key` and holds an "=", so it is the key's
// entry.
bool is_entry_for(const platform::DosTextLine& line, std::string_view key);

// How a profile's bytes are written, as far as finding sections and keys
// in them goes. Windows editors save text in forms that no DOS program
// reads as its own.
enum class ProfileEncoding {
  kDosText,       // plain DOS text (ASCII, or a code page such as 437)
  kUtf8WithMark,  // a UTF-8 byte-order mark first, which hides a header
                  // on the first line
  kUtf16,         // UTF-16 (Notepad's "Unicode"), with or without its mark:
                  // no header or key in it is found
};

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How many of a file's first bytes encoding_of() looks at.
inline constexpr std::size_t kEncodingProbeBytes = 4;

// The encoding that `start`, a file's first bytes (up to
// kEncodingProbeBytes, fewer for a shorter file), shows. UTF-16 is told by
// its mark (FF FE or FE FF), or without one by a zero byte beside each of
// the first characters, which a DOS text never holds.
ProfileEncoding encoding_of(std::string_view start);

// The encoding of the open `file`, from its first bytes; the read's failure
// (the system's error number, no path) when they cannot be read.
Result<ProfileEncoding> encoding_of(platform::File& file);

// What the sysop is told of a profile at `host_path` that is written in
// `encoding`, and what to do: "PATH starts with a UTF-8 byte-order mark,
// ...". Empty for kDosText.
std::string encoding_problem(ProfileEncoding encoding,
                             std::string_view host_path);

// Names one entry, so that a section and a key cannot be swapped unnoticed.
struct ProfileKey {
  std::string_view section;
  std::string_view key;
};

// A profile opened once: every lookup of a run is answered from this one
// open file, so a rewrite by another program in the middle of the run
// cannot give values from two versions. Where each section starts is found
// in one pass over the file and remembered; memory stays bounded whatever
// the file's size.
class Profile {
 public:
  // Opens the profile at `path`. A profile that cannot be opened still
  // answers, with nullopt to every lookup; open_failure() says why.
  static Profile open(std::string_view path, platform::FileSystem& fs);

  bool is_open() const { return file_.is_open(); }
  // Why the profile could not be opened; nullopt when it is open.
  const std::optional<Failure>& open_failure() const { return failure_; }

  // Finds the sections named, all in one pass, so that later lookups in
  // them read only their own lines. Sections not named here are found on
  // their first lookup.
  void locate_sections(const std::vector<std::string>& sections);

  // True when the section's header line exists. False when the profile is
  // not open.
  bool has_section(std::string_view section);

  // The first header line that names `section` in another letter case, when
  // the section itself is missing (and was named to locate_sections()).
  std::optional<std::string> section_in_other_case(std::string_view section);

  // The value of the entry, up to kLongestProfileValue bytes of it; nullopt
  // when the section or the key is missing. Requires an open profile.
  std::optional<std::string> find_value(const ProfileKey& key);

  // The key part (the line up to its "=") of the section's first entry whose
  // key matches `key` only when letter case is ignored ("fd_dir=" for
  // FD_DIR), when `key` itself has no entry there; nullopt otherwise.
  std::optional<std::string> key_in_other_case(const ProfileKey& key);

  // How the file is written, from its first bytes (read once). kDosText
  // when the profile is not open or its start cannot be read (failed()).
  ProfileEncoding encoding();

  // True once a read of the open file failed (a disk error, a file of the
  // system's that cannot be read as text): every lookup after it gives
  // nothing, and read_failure() tells why, with the system's reason.
  bool failed() const { return read_failure_.has_value(); }
  const std::optional<Failure>& read_failure() const { return read_failure_; }

 private:
  struct SectionPlace {
    std::optional<std::uint64_t> entries;  // where its entries begin
    std::optional<std::string> other_case;
  };
  Profile() = default;
  SectionPlace& place_of(std::string_view section);
  // Keeps the first failed read's reason.
  void note_read_failure(int error_number);

  platform::File file_;
  std::optional<Failure> failure_;
  std::map<std::string, SectionPlace, std::less<>> sections_;
  std::optional<ProfileEncoding> encoding_;
  std::optional<Failure> read_failure_;
};

// The value of `key` cut to `capacity` characters; a missing section or key
// gives `default_value`, cut the same way. nullopt when the profile could
// not be opened or read (no default applies then).
std::optional<std::string> get_profile_string(Profile& profile,
                                              const ProfileKey& key,
                                              std::string_view default_value,
                                              std::size_t capacity);

// The value as a 16-bit integer: its leading decimal digits, so "12abc"
// gives 12 and a value that starts with a blank or a sign gives 0. A
// missing section or key, or an empty value, gives `default_value`.
//
// Only the first five digits count: a sixth and later digit is ignored, so
// "1234567" reads as 12345. Five digits are what the integer lookup has
// always held; a value of more than 16 bits keeps its low 16 bits, so
// "65537" reads as 1 and "99999" as -31073.
//
// nullopt when the profile could not be opened or read (read as 0 where a
// number must be given).
std::optional<std::int16_t> get_profile_int(Profile& profile,
                                            const ProfileKey& key,
                                            std::int16_t default_value);

}  // namespace vornakel
