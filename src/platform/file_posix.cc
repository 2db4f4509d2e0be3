#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace vornakel::platform {

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The host cuts a path at a NUL byte, so a path that holds one would reach
// another file than the one named: it names no file at all.
bool names_no_file(const std::string& host_path) {
  return host_path.find('\0') != std::string::npos;
}

// Opens without blocking (a FIFO without a writer would wait forever), keeps
// the file only when `accept` likes its type, then restores blocking I/O.
template <typename Accept>
File open_checked(const std::string& host_path, int flags, Accept accept) {
  if (names_no_file(host_path)) return File();
  const int fd = ::open(host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return File();
  File file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !accept(info.st_mode)) return File();
  // O_NONBLOCK changes nothing for a regular file; only a device or a FIFO
  // needs blocking I/O back.
  if (S_ISREG(info.st_mode)) return file;
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    return File();
  }
  return file;
}

bool is_regular(mode_t mode) { return S_ISREG(mode); }

}  // namespace

std::int64_t File::read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_of(handle_), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::int64_t File::read_at(void* buffer, std::size_t size,
                           std::uint64_t offset) {
  for (;;) {
    const ssize_t n =
        ::pread(fd_of(handle_), buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool File::write_all(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_of(handle_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool File::write_all_at(std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd_of(handle_), data.data(), data.size(),
                               static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::optional<std::uint64_t> File::size() const {
  struct stat info {};
  if (::fstat(fd_of(handle_), &info) != 0 || info.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

bool File::sync() { return ::fsync(fd_of(handle_)) == 0; }

bool File::close() {
  if (handle_ == -1) return true;
  const int result = ::close(fd_of(handle_));
  handle_ = -1;
  return result == 0;
}

File open_host_for_reading(const std::string& host_path) {
  return open_checked(host_path, O_RDONLY, is_regular);
}

File open_host_for_update(const std::string& host_path) {
  return open_checked(host_path, O_RDWR, is_regular);
}

File create_host_exclusive(const std::string& host_path) {
  if (names_no_file(host_path)) return File();
  // Appending: other processes may open the new file for appending before
  // the first write, and a write at this handle's own offset would then
  // overwrite their lines.
  const int fd =
      ::open(host_path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd < 0 ? File() : File(fd);
}

File open_host_for_append(const std::string& host_path) {
  // A FIFO without a reader fails here (ENXIO) instead of blocking.
  return open_checked(host_path, O_WRONLY | O_APPEND, [](mode_t mode) {
    return S_ISREG(mode) || S_ISCHR(mode) || S_ISFIFO(mode);
  });
}

bool host_entry_exists(const std::string& host_path) {
  struct stat info {};
  return !names_no_file(host_path) && ::lstat(host_path.c_str(), &info) == 0;
}

bool host_is_directory(const std::string& host_path) {
  struct stat info {};
  return !names_no_file(host_path) && ::stat(host_path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

bool host_list_directory(const std::string& host_path,
                         std::vector<std::string>& names) {
  if (names_no_file(host_path)) return false;
  DIR* dir = ::opendir(host_path.c_str());
  if (dir == nullptr) return false;
  names.clear();
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

}  // namespace vornakel::platform

namespace vornakel::platform {

std::string host_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::optional<std::string> native_drive_root(char /*drive*/) {
  return std::nullopt;
}

}  // namespace vornakel::platform
