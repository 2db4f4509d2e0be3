/*
 * Gives tests the host's POSIX side: capability probes, process-wide settings, file modes and a
 * competing file lock. The probes return nullopt, since nothing is missing here. Variables and the
 * umask change for the whole process and stay changed until a caller restores them.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "testing/host_testing.h"

namespace vornakel::testing {

std::optional<std::string> permission_bits_missing() { return std::nullopt; }

std::optional<std::string> open_files_replaceable_missing() {
  return std::nullopt;
}

std::optional<std::string> case_sensitive_names_missing() {
  return std::nullopt;
}

std::optional<std::string> zone_rules_missing() { return std::nullopt; }

void set_process_variable(const std::string& name, const std::string& value,
                          bool unset) {
  if (unset) {
    ::unsetenv(name.c_str());
  } else {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // The C library keeps zone data it parsed earlier, so a new TZ needs tzset() to take effect
  // reliably.
  if (name == "TZ") ::tzset();
}

bool is_superuser() { return ::geteuid() == 0; }

unsigned mode_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // Drops the file type bits: 0100644 becomes 0644.
  return info.st_mode & 07777u;
}

void set_mode(const std::string& path, unsigned mode) {
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

unsigned set_umask(unsigned mask) {
  return static_cast<unsigned>(::umask(static_cast<mode_t>(mask)));
}

// flock locks of two open files conflict even within one process.
OtherLockHolder::OtherLockHolder(const std::string& path, bool create) {
  const int fd = create
                     ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  handle_ = fd;
  // LOCK_NB makes a conflict fail at once, leaving held_ false but the descriptor open until
  // let_go().
  held_ = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void OtherLockHolder::let_go() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace vornakel::testing
