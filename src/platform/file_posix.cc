// The POSIX host's calls that look at names.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace vornakel::platform {

namespace {

// The host cuts a path at a NUL byte, so a path that holds one would reach
// another file than the one named: it names no file at all.
bool names_no_file(const std::string& host_path) {
  return host_path.find('\0') != std::string::npos;
}

}  // namespace

// getentropy() gives at most 256 bytes a call and fails for more, so a larger `size` yields false.
bool host_random_bytes(unsigned char* bytes, std::size_t size) {
  return ::getentropy(bytes, size) == 0;
}

bool host_can_write(const std::string& host_path) {
  // AT_EACCESS asks with the effective user and group, which an open is judged by; without it the
  // real ones would count.
  return !names_no_file(host_path) &&
         ::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool host_is_dangling_link(const std::string& host_path) {
  struct stat info {};
  // lstat() looks at the link itself, stat() at its target. Only ENOENT counts: a loop of links
  // (ELOOP) gives false. errno is read right after the stat() that set it.
  return !names_no_file(host_path) && ::lstat(host_path.c_str(), &info) == 0 &&
         S_ISLNK(info.st_mode) && ::stat(host_path.c_str(), &info) != 0 &&
         errno == ENOENT;
}

std::string host_entry_kind(const std::string& host_path) {
  struct stat info {};
  // stat() follows links, so a link to a folder is "a directory", and a dangling one is "missing",
  // as is an entry that stat() fails on for another reason.
  if (names_no_file(host_path) || ::stat(host_path.c_str(), &info) != 0) {
    return "missing";
  }
  if (S_ISREG(info.st_mode)) return "a regular file";
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  return "something else";
}

std::optional<std::string> host_real_path(const std::string& host_path) {
  if (names_no_file(host_path)) return std::nullopt;
  // Given no buffer, realpath() allocates one, which is freed here once copied.
  char* real = ::realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  ::free(real);
  return result;
}

bool host_entry_exists(const std::string& host_path) {
  struct stat info {};
  // A dangling link exists here, since lstat() does not follow it.
  return !names_no_file(host_path) && ::lstat(host_path.c_str(), &info) == 0;
}

std::optional<std::vector<std::string>> host_list_directory(
    const std::string& host_path) {
  if (names_no_file(host_path)) return std::nullopt;
  DIR* dir = ::opendir(host_path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Names stay in the order the host gives them; an empty folder gives an empty list, not
    // nullopt.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool is_absolute_host_path(std::string_view host_path) {
  return !host_path.empty() && host_path.front() == '/';
}

std::string host_join(const std::string& dir, const std::string& name) {
  // An empty `dir` keeps the name relative: "" and "FD" give "FD", while "/" and "FD" give "/FD".
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// POSIX has no drive letters, so none has a root of its own.
std::optional<std::string> native_drive_root(char /*drive*/) {
  return std::nullopt;
}

}  // namespace vornakel::platform
