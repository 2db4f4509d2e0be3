// The key writer of profile files (the lookups are in profile.h). It
// follows their matching rules: whole-line "[SECTION]" headers, a section
// ended by an empty line or the end of the file, prefix matching of keys,
// the value after the last "=".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_system.h"

namespace vornakel {

// Why the entry `key`=`value` in `section` would not read back as it is
// written, in words for the sysop; nullopt when it would. Refused: an empty
// key (it would match any entry); a section, key or value that holds CR, LF
// or Ctrl-Z (the line would end early); a value that holds "=" (a lookup
// gives only the text after a line's last "="); a value longer than
// kLongestProfileValue (a lookup gives no more of it).
std::optional<std::string> refusal_of_entry(std::string_view section,
                                            std::string_view key,
                                            std::string_view value);

// Sets `key` in `section` of the profile at `path` to `value`.
//
// An existing profile is rewritten line by line, every line ending in CR LF:
// the first entry of the section that matches the key is replaced by
// "KEY=VALUE"; when the section has no such entry, "KEY=VALUE" is inserted
// before the empty line that ends the section (or at the end of the file);
// when there is no such section, an empty line, "[SECTION]" and "KEY=VALUE"
// are appended. A last line without a line break is kept; everything after
// a Ctrl-Z byte is dropped. Lines of any length are copied whole. The new
// content replaces the profile in one step (see replace_file.h), so the
// profile holds either its old or its new content, and keeps its
// permission bits, and its owner or at least its group (or the rewrite is
// refused, see FileReplacement::start).
//
// When no profile exists, one is created (name as given, in a folder that
// exists) holding an empty line, "[SECTION]" and "KEY=VALUE".
//
// Writers of one profile take turns on its lock file (".NAME.lock" beside
// it, see replace_file.h), so calls at the same moment, from any number of
// processes, all land; a writer that does not get its turn within
// platform::kWritersLockWait (the disk's writers_wait()) gives up and leaves
// the profile as it is. A profile that this user may not write is left as it
// is, even where the folder would let a new file in.
//
// Refused as refusal_of_entry() tells, before anything is touched. Refused
// too, with the profile left as it is: a profile in UTF-16 (see
// encoding_of()), and a profile without the section whose first line is
// "[SECTION]" behind a UTF-8 byte-order mark, which would get a second
// header of that name. A mark that hides nothing is copied as it is.
//
// Returns the failure's reason in words for the sysop: what was refused,
// or what could not be done and that the profile is left as it was (for an
// unmapped drive, the variable to set); its host path is the profile's
// where one was found.
Status set_profile_entry(std::string_view section, std::string_view key,
                         std::string_view value, std::string_view path,
                         platform::FileSystem& fs);

}  // namespace vornakel
