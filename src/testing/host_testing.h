// What unit tests need of the host beyond the program's own calls: the
// POSIX permission bits where there are any, whether the tests run as the
// superuser, and a hold on a writers' lock file from a second open, as
// another process would have it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vornakel::testing {

// Words for GTEST_SKIP when this host's files have no POSIX permission bits
// (Windows); nullopt when they have.
std::optional<std::string> permission_bits_missing();

// Words for GTEST_SKIP when a file that a process has open cannot be
// renamed over by another program (Windows, and Wine even when the file is
// open with leave to delete it); nullopt where it can.
std::optional<std::string> open_files_replaceable_missing();

// Words for GTEST_SKIP when this host's file system finds every name in any
// letter case itself (Windows), so that there are no names in another case
// for the program's own lookup to tell apart; nullopt where names are
// case-sensitive.
std::optional<std::string> case_sensitive_names_missing();

// Words for GTEST_SKIP when TZ cannot carry daylight-saving rules here:
// Windows' C runtime reads only the "EST5EDT" form, and Wine's keeps no
// summer hour even for that; nullopt where TZ has the POSIX form.
std::optional<std::string> zone_rules_missing();

// Sets a variable of the process itself (empty `value` with `unset` true
// removes it). After TZ changes, the time-zone rules are reloaded.
void set_process_variable(const std::string& name, const std::string& value,
                          bool unset = false);

// True when the tests run as the superuser, who may read and write any
// file; false where the host has none (Windows).
bool is_superuser();

// The permission bits (07777) of the file at `path`. Requires a host with
// permission bits.
unsigned mode_of(const std::string& path);

// Sets the permission bits of the file at `path` to `mode`. Requires a host
// with permission bits.
void set_mode(const std::string& path, unsigned mode);

// Sets the file mode creation mask and gives the one before. Requires a
// host with permission bits.
unsigned set_umask(unsigned mask);

// An exclusive hold on a writers' lock file (see platform/replace_file.h)
// through an open of its own: another process's hold, or a writer's that
// hangs. The file is created when missing, unless `create` is false.
class OtherLockHolder {
 public:
  explicit OtherLockHolder(const std::string& path, bool create = true);
  ~OtherLockHolder() { let_go(); }
  OtherLockHolder(const OtherLockHolder&) = delete;
  OtherLockHolder& operator=(const OtherLockHolder&) = delete;

  // True when the file could be opened and the lock taken at once.
  bool held() const { return held_; }
  // Closes the file, which ends the hold.
  void let_go();

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
};

}  // namespace vornakel::testing
