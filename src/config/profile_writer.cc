#include "config/profile_writer.h"

#include <errno.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "common/held_file.h"
#include "config/profile.h"
#include "platform/dos_text.h"
#include "platform/file.h"
#include "platform/new_file.h"
#include "platform/replace_file.h"

namespace vornakel {

namespace {

// New content goes to the host in pieces of about this size, and long lines
// are copied in pieces of it, so memory stays bounded.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// CR, LF or Ctrl-Z would end the line early or end the text.
bool breaks_a_line(std::string_view text) {
  constexpr char kLineEnds[] = {'\r', '\n', platform::kEndOfText, '\0'};
  return text.find_first_of(kLineEnds) != std::string_view::npos;
}

// The new content of a profile on its way to the replacement. Lines the
// reader kept whole are written from memory; the rest of a longer line is
// read again from the profile's own open file, at its place, so every byte
// comes from the one version of the profile that the reader sees.
class ProfileOutput {
 public:
  ProfileOutput(platform::FileReplacement& out, platform::File& source)
      : out_(out), source_(source) {}

  // Writes `text` and a line break.
  bool line(std::string_view text) {
    platform::append_dos_line(pending_, text);
    return flush(kChunk);
  }

  // Writes a line read from the profile, whole however long, and a line
  // break.
  bool copy(const platform::DosTextLine& line) {
    pending_.append(line.head);
    const std::uint64_t end = line.offset + line.length;
    for (std::uint64_t at = line.offset + line.head.size(); at < end;) {
      const std::size_t start = pending_.size();
      pending_.resize(start + std::min<std::uint64_t>(end - at, kChunk));
      const Result<std::size_t> n =
          source_.read_at(&pending_[start], pending_.size() - start, at);
      if (!n || *n == 0) return false;  // an error, or the profile shrank
      pending_.resize(start + *n);
      at += *n;
      if (!flush(kChunk)) return false;
    }
    return this->line("");
  }

  // Writes what is still held.
  bool finish() { return flush(0); }

  // Why writing the new content failed, once it did: then nothing more is
  // read or written, so a failure without it is one of reading.
  const std::optional<Failure>& write_failure() const { return write_failure_; }

 private:
  bool flush(std::size_t threshold) {
    if (pending_.size() < threshold || pending_.empty()) return true;
    Status written = out_.write(pending_);
    pending_.clear();
    if (!written) write_failure_ = written.failure();
    return written.ok();
  }

  platform::FileReplacement& out_;
  platform::File& source_;
  std::string pending_;
  std::optional<Failure> write_failure_;
};

bool copy_rest(platform::DosTextReader& reader, ProfileOutput& output) {
  platform::DosTextLine line;
  while (reader.next(line)) {
    if (!output.copy(line)) return false;
  }
  return !reader.failed();
}

// Copies the profile at `host` from `reader` to `output` with `entry` set,
// and writes what is still held. Gives the reason to give the replacement
// up when reading or writing failed, or when the section was not found and
// a UTF-8 byte-order mark before the first line hides a header of its name
// there; nullopt when the new content is whole.
std::optional<std::string> rewrite(platform::DosTextReader& reader,
                                   ProfileOutput& output,
                                   const std::string& host,
                                   std::string_view header,
                                   std::string_view key,
                                   std::string_view entry) {
  const auto ended = [&](bool ok) -> std::optional<std::string> {
    if (ok && output.finish()) return std::nullopt;
    return output.write_failure() ? output.write_failure()->reason()
                                  : "cannot read " + host;
  };
  platform::DosTextLine line;

  // Up to and including the section's header.
  bool in_section = false;
  const std::string marked = std::string(kUtf8ByteOrderMark).append(header);
  bool hidden = false;
  for (bool first = true; !in_section && reader.next(line); first = false) {
    if (!output.copy(line)) return ended(false);
    in_section = is_header_line(line, header);
    hidden = hidden || (first && is_header_line(line, marked));
  }
  if (!in_section) {
    // A second header of the name would be one that readers find while
    // the sysop sees the first: refused.
    if (hidden && !reader.failed()) {
      return host + " starts with a UTF-8 byte-order mark, which hides the " +
             std::string(header) +
             " on its first line, so a second one would be added: save it "
             "without the mark (as plain DOS text), then set again";
    }
    return ended(!reader.failed() && output.line("") && output.line(header) &&
                 output.line(entry));
  }

  // The section's entries: the first matching one is replaced; without one
  // the entry goes before the empty line that ends the section.
  while (reader.next(line)) {
    if (line.length == 0) {
      return ended(output.line(entry) && output.line("") &&
                   copy_rest(reader, output));
    }
    if (is_entry_for(line, key)) {
      return ended(output.line(entry) && copy_rest(reader, output));
    }
    if (!output.copy(line)) return ended(false);
  }
  return ended(!reader.failed() && output.line(entry));
}

// The failures, in the words that follow "cannot set KEY in FILE: ".
Failure unreadable(const std::string& host) {
  return Failure::described(host,
                            "the file cannot be read; it is left as it was");
}

Failure not_created(const std::string& host, std::string_view why) {
  return Failure::described(host,
                            "there is no such file and " + std::string(why));
}

Failure not_replaced(const std::string& host, std::string_view why) {
  return Failure::described(host,
                            std::string(why) + "; the file is left as it was");
}

// Rewrites the existing profile at `host` with `entry` set.
Status rewrite_profile(platform::Disk& disk, const std::string& host,
                       std::string_view header, std::string_view key,
                       std::string_view entry) {
  // Never opened for writing. What cannot be a profile (a folder, a device,
  // a link to nothing) is refused before anything is created beside it.
  // Anything else that cannot be read now is looked at again once the
  // writers' lock is held: a host whose replace is not one step refuses the
  // file, or has its name away, for the moment another writer puts its new
  // version in place.
  Result<platform::File> probe = disk.open(host, platform::OpenMode::kRead);
  if (!probe) {
    const int error = probe.failure().error_number;
    // A name that the host keeps for a device, told in its own words.
    if (error == ENODEV && probe.failure().kind == Failure::Kind::kDescribed) {
      return not_replaced(host, probe.failure().reason());
    }
    const Result<platform::EntryKind> kind = disk.kind(host);
    if (error == EISDIR || error == ENODEV ||
        (kind && *kind == platform::EntryKind::kDanglingLink)) {
      return unreadable(host);
    }
  } else {
    probe->close();
  }
  platform::FileReplacement replacement(disk);
  if (Status started = replacement.start(host); !started) {
    return not_replaced(host, started.failure().reason());
  }
  // Opened once the writers' lock is held: a writer before us may have put
  // a new version in place meanwhile, and that one is the one to change.
  Result<platform::File> opened =
      disk.open(replacement.target(), platform::OpenMode::kRead);
  if (!opened) {
    const int error = opened.failure().error_number;
    if (error == EISDIR || error == ENODEV) return unreadable(host);
    return not_replaced(host,
                        "cannot read " + host + ": " +
                            reason_of(opened.failure(), HeldFile::kProfile));
  }
  platform::File& source = *opened;
  // Abandoned while the profile is still open, the replacement leaves the
  // profile as it was.
  const auto give_up = [&](const std::string& why) {
    replacement.abandon();
    return not_replaced(host, why);
  };
  // UTF-16 text would get lines of another encoding added, which no
  // reader finds either.
  const Result<ProfileEncoding> encoding = encoding_of(source);
  if (!encoding) return give_up("cannot read " + host);
  if (*encoding == ProfileEncoding::kUtf16) {
    return give_up(encoding_problem(*encoding, host));
  }
  platform::DosTextReader reader(source, '=');
  ProfileOutput output(replacement, source);
  if (const std::optional<std::string> why =
          rewrite(reader, output, host, header, key, entry)) {
    return give_up(*why);
  }
  // Closed before the rename: Windows does not replace a file that is
  // open without leave to delete it, and Wine not one that is open at all.
  source.close();
  if (Status committed = replacement.commit(); !committed) {
    return not_replaced(host,
                        reason_of(committed.failure(), HeldFile::kProfile));
  }
  return Done{};
}

// A profile that did not exist: an empty line, the header and the entry.
Status create_profile(std::string_view path, platform::FileSystem& fs,
                      std::string_view header, std::string_view key,
                      std::string_view entry) {
  const Result<std::string> host = fs.name_for_create(path);
  const Result<std::string> folder = fs.parent_of(path);
  if (!host || !folder) {
    return not_created(std::string(path), "its folder does not exist");
  }
  // The writers' lock, so that no other writer reads the new file before
  // it holds all three lines.
  platform::FileLock lock(fs.disk());
  if (Status locked = lock.acquire(*host); !locked) {
    return not_created(*host, "no lock could be had to create it: " +
                                  locked.failure().reason());
  }
  std::string content;
  for (const std::string_view line : {std::string_view(), header, entry}) {
    platform::append_dos_line(content, line);
  }
  // Made in place: the lock keeps other writers out until it is whole.
  const platform::NewFile made = platform::create_whole(
      fs.disk(), *folder, *host, content, {.linked = false, .durable = true});
  if (made.file) {
    fs.note_created(path, *host);
    return Done{};
  }
  if (made.failed_at != platform::NewFileStep::kCreate) {
    // A part of the three lines would be a profile without the entry.
    return not_created(*host, "writing the new file " + *host + " failed");
  }
  if (made.file.failure().error_number == EEXIST) {
    // Another writer created it while this one waited for the lock.
    lock.unlock();
    return rewrite_profile(fs.disk(), *host, header, key, entry);
  }
  return not_created(*host, "it cannot be created as " + *host);
}

}  // namespace

std::optional<std::string> refusal_of_entry(std::string_view section,
                                            std::string_view key,
                                            std::string_view value) {
  if (key.empty()) return "the key is empty";
  if (breaks_a_line(section) || breaks_a_line(key) || breaks_a_line(value)) {
    return "the section, key or value holds CR, LF or Ctrl-Z";
  }
  if (value.find('=') != std::string_view::npos) return "the value holds =";
  if (value.size() > kLongestProfileValue) {
    return "the value is longer than the " +
           std::to_string(kLongestProfileValue) + " bytes a lookup gives";
  }
  return std::nullopt;
}

Status set_profile_entry(std::string_view section, std::string_view key,
                         std::string_view value, std::string_view path,
                         platform::FileSystem& fs) {
  if (std::optional<std::string> why = refusal_of_entry(section, key, value)) {
    return Failure::described("", std::move(*why));
  }
  const std::string header = section_header(section);
  const std::string entry = std::string(key) + "=" + std::string(value);

  const Result<std::string> host = fs.find(path);
  if (host) return rewrite_profile(fs.disk(), *host, header, key, entry);
  // An unmapped drive says which variable to set, and no more.
  if (host.failure().kind == Failure::Kind::kUnmappedDrive) {
    return host.failure();
  }
  return create_profile(path, fs, header, key, entry);
}

}  // namespace vornakel
