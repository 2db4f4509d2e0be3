#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/replace_file.h"

namespace vornakel::platform {

namespace {

// A fault the test hook asked for reads like a host error.
constexpr int kInjectedError = EIO;

std::string reason(int error) { return std::generic_category().message(error); }

// The file a path names: the path itself, or for a symbolic link the real
// path of the file behind it.
bool resolve_target(const std::string& path, std::string& target) {
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) != 0) return false;
  if (!S_ISLNK(link_info.st_mode)) {
    target = path;
    return true;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  target = real;
  ::free(real);
  return true;
}

void split_path(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    name = path;
  } else {
    dir = path.substr(0, slash == 0 ? 1 : slash);
    name = path.substr(slash + 1);
  }
}

// 16 hex digits from the host's random source, so that no one can create
// the temporary file's name beforehand.
bool random_suffix(std::string& suffix) {
  std::uint8_t bytes[8];
  if (::getentropy(bytes, sizeof bytes) != 0) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  suffix.clear();
  for (std::uint8_t byte : bytes) {
    suffix.push_back(kHex[byte >> 4]);
    suffix.push_back(kHex[byte & 0x0F]);
  }
  return true;
}

// Makes the rename itself durable. A failure here changes nothing about
// the outcome: the file already holds the new content.
void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool FileReplacement::start(const std::string& target_host_path) {
  abandon();
  error_.clear();

  struct stat info {};
  if (replace_step_fails(ReplaceStep::kInspect)) {
    error_ =
        "cannot inspect " + target_host_path + ": " + reason(kInjectedError);
    return false;
  }
  if (!resolve_target(target_host_path, target_) ||
      ::stat(target_.c_str(), &info) != 0) {
    error_ = "cannot inspect " + target_host_path + ": " + reason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error_ = target_host_path + " is not a regular file";
    return false;
  }

  std::string dir;
  std::string name;
  split_path(target_, dir, name);
  // A long name is cut so that the temporary name stays within the host's
  // limit for one name.
  // (Built by appending: GCC 12 warns falsely on "." + a temporary at -O2.)
  std::string stem = ".";
  stem.append(name, 0, 64);
  stem.push_back('.');
  const mode_t permissions = info.st_mode & 07777;

  // The name is random, so a clash means someone got there first; a few
  // fresh names are tried before giving up.
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    std::string suffix;
    if (replace_step_fails(ReplaceStep::kCreate)) {
      errno = kInjectedError;
      break;
    }
    if (!random_suffix(suffix)) break;
    temp_ = host_join(dir, stem + suffix + ".tmp");
    // The umask can only take bits away, so the file is never readable by
    // more users than the original before the mode is set exactly below.
    fd = ::open(temp_.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                permissions & 0777);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temp_.clear();
    error_ = "cannot create a temporary file in " +
             (dir.empty() ? std::string(".") : dir) + ": " + reason(error);
    return false;
  }
  file_ = File(fd);
  active_ = true;

  // Owner and group first, since changing them may clear set-id bits. Only
  // a privileged user can give a file away; for everyone else the file
  // simply becomes theirs, as any rewritten file would.
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not an error: see above.
  }
  if (replace_step_fails(ReplaceStep::kSetMode)) {
    return fail("cannot set the mode of " + temp_ + ": " +
                reason(kInjectedError));
  }
  if (::fchmod(fd, permissions) != 0) {
    return fail("cannot set the mode of " + temp_ + ": " + reason(errno));
  }
  return true;
}

std::string FileReplacement::host_reason(bool injected) {
  return reason(injected ? kInjectedError : errno);
}

bool FileReplacement::rename_into_place() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    return fail("cannot rename " + temp_ + " to " + target_ + ": " +
                reason(errno));
  }
  active_ = false;
  std::string dir;
  std::string name;
  split_path(target_, dir, name);
  sync_directory(dir);
  temp_.clear();
  return true;
}

bool remove_host_file(const std::string& host_path) {
  return ::unlink(host_path.c_str()) == 0;
}

}  // namespace vornakel::platform
