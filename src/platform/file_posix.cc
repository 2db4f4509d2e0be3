#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/file.h"

namespace vornakel::platform {

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The host cuts a path at a NUL byte, so a path that holds one would reach
// another file than the one named: it names no file at all.
bool names_no_file(const std::string& host_path) {
  return host_path.find('\0') != std::string::npos;
}

// Why an entry of this type is refused where a regular file is needed.
int refusal_for(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENODEV; }

using Accept = bool (*)(const struct stat& info);

bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

// The null device is told by its device number, so that a link to it
// (the usual VORNAKEL.LOG -> /dev/null) counts, and a device node of
// another name that is the null device counts too.
bool is_null_device(const struct stat& info) {
  struct stat null_device {};
  return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(null_device.st_mode) && info.st_rdev == null_device.st_rdev;
}

bool is_appendable(const struct stat& info) {
  return S_ISREG(info.st_mode) || is_null_device(info);
}

// Opens `host_path` only when `accept` likes what it is, asked before the
// open (so a device that is refused is never opened, and its modem lines
// never rise) and again on the open descriptor (the name may have been
// swapped in between). Opens without blocking, since a FIFO without a
// writer would wait forever, and never as a controlling terminal; blocking
// I/O is restored for what is kept.
Result<File> open_checked(const std::string& host_path, int flags,
                          Accept accept) {
  if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
  struct stat info {};
  if (::stat(host_path.c_str(), &info) != 0) {
    return Failure::host(host_path, errno);
  }
  if (!accept(info)) {
    return Failure::host(host_path, refusal_for(info.st_mode));
  }
  const int fd =
      ::open(host_path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failure::host(host_path, errno);
  File file(fd);
  if (::fstat(fd, &info) != 0) return Failure::host(host_path, errno);
  if (!accept(info)) {
    return Failure::host(host_path, refusal_for(info.st_mode));
  }
  // O_NONBLOCK changes nothing for a regular file; only a device or a FIFO
  // needs blocking I/O back.
  if (S_ISREG(info.st_mode)) {
    return File(file.release(), static_cast<std::uint64_t>(info.st_size));
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    return Failure::host(host_path, errno);
  }
  return file;
}

}  // namespace

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_of(handle_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Failure::host(std::string(), errno);
  }
}

Result<std::size_t> File::read_at(void* buffer, std::size_t size,
                                  std::uint64_t offset) {
  for (;;) {
    const ssize_t n =
        ::pread(fd_of(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Failure::host(std::string(), errno);
  }
}

namespace {

// The failure of a write that gave `n`: a write that takes nothing without
// an error would take nothing forever, so it counts as a full disk.
Failure write_failure(ssize_t n) {
  return Failure::host(std::string(), n < 0 ? errno : ENOSPC);
}

}  // namespace

Status File::write_all(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_of(handle_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return write_failure(n);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return Done{};
}

Status File::write_all_at(std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd_of(handle_), data.data(), data.size(),
                               static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return write_failure(n);
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return Done{};
}

std::optional<std::uint64_t> File::size() const {
  struct stat info {};
  if (::fstat(fd_of(handle_), &info) != 0 || info.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

bool File::try_lock_until(std::int64_t deadline) {
  // Tried again every millisecond: the others hold it for one write, a few
  // microseconds, so a turn comes at once unless someone keeps it.
  for (;;) {
    if (::flock(fd_of(handle_), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || monotonic_nanoseconds() >= deadline) {
      return false;
    }
    pause_milliseconds(1);
  }
}

bool File::is_regular() const {
  struct stat info {};
  return ::fstat(fd_of(handle_), &info) == 0 && S_ISREG(info.st_mode);
}

void File::unlock() { ::flock(fd_of(handle_), LOCK_UN); }

Status File::sync() {
  if (::fsync(fd_of(handle_)) != 0) return Failure::host(std::string(), errno);
  return Done{};
}

Status File::close() {
  if (handle_ == -1) return Done{};
  // The descriptor is gone whatever close() says, so it is never closed
  // twice; EINTR is not retried for the same reason.
  const int result = ::close(fd_of(handle_));
  handle_ = -1;
  if (result != 0) return Failure::host(std::string(), errno);
  return Done{};
}

Result<File> open_host_for_reading(const std::string& host_path) {
  return open_checked(host_path, O_RDONLY, is_regular);
}

Result<File> open_host_for_update(const std::string& host_path) {
  return open_checked(host_path, O_RDWR, is_regular);
}

Result<File> create_host_exclusive(const std::string& host_path) {
  if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
  // Appending: other processes may open the new file for appending before
  // the first write, and a write at this handle's own offset would then
  // overwrite their lines.
  const int fd = ::open(
      host_path.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Failure::host(host_path, errno);
  return File(fd);
}

Result<File> open_host_for_append(const std::string& host_path) {
  // A regular file is opened for reading too, so that its last byte can be
  // read back through the same descriptor; a user who may only append gets
  // a descriptor that only appends.
  Result<File> file = open_checked(host_path, O_RDWR | O_APPEND, is_regular);
  if (file || (file.failure().error_number != ENODEV &&
               file.failure().error_number != EACCES)) {
    return file;
  }
  return open_checked(host_path, O_WRONLY | O_APPEND, is_appendable);
}

bool host_random_bytes(unsigned char* bytes, std::size_t size) {
  return ::getentropy(bytes, size) == 0;
}

Status link_host_file(const std::string& temp_host_path,
                      const std::string& host_path) {
  if (names_no_file(temp_host_path) || names_no_file(host_path)) {
    return Failure::host(host_path, ENOENT);
  }
  if (::link(temp_host_path.c_str(), host_path.c_str()) != 0) {
    return Failure::host(host_path, errno);
  }
  return Done{};
}

Status remove_host_file(const std::string& host_path) {
  if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
  if (::unlink(host_path.c_str()) != 0) return Failure::host(host_path, errno);
  return Done{};
}

bool host_can_write(const std::string& host_path) {
  return !names_no_file(host_path) &&
         ::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool host_is_dangling_link(const std::string& host_path) {
  struct stat info {};
  return !names_no_file(host_path) && ::lstat(host_path.c_str(), &info) == 0 &&
         S_ISLNK(info.st_mode) && ::stat(host_path.c_str(), &info) != 0 &&
         errno == ENOENT;
}

std::string host_entry_kind(const std::string& host_path) {
  struct stat info {};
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
  char* real = ::realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  ::free(real);
  return result;
}

bool host_entry_exists(const std::string& host_path) {
  struct stat info {};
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
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool is_absolute_host_path(std::string_view host_path) {
  return !host_path.empty() && host_path.front() == '/';
}

std::string host_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::optional<std::string> native_drive_root(char /*drive*/) {
  return std::nullopt;
}

}  // namespace vornakel::platform
