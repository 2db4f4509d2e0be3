// Open files and the few host calls on names that the program makes. Paths
// here are host paths, already resolved by FileSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornakel::platform {

// An open file; closed when it goes out of scope. Move-only.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = -1;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool is_open() const { return handle_ != -1; }

  // The host's own handle, for the host layer's calls on the open file.
  std::intptr_t native_handle() const { return handle_; }

  // Reads up to `size` bytes at the current position. Returns the number of
  // bytes read, 0 at the end of the file, -1 on an error.
  std::int64_t read(void* buffer, std::size_t size);

  // Reads up to `size` bytes at `offset`, leaving the current position
  // where it was. Returns the number of bytes read, 0 at the end of the
  // file, -1 on an error.
  std::int64_t read_at(void* buffer, std::size_t size, std::uint64_t offset);

  // Writes all of `data` at the current position (or, for a file opened to
  // append, at its end), continuing after short writes. False on an error.
  bool write_all(std::string_view data);

  // Writes all of `data` at `offset`, continuing after short writes.
  bool write_all_at(std::string_view data, std::uint64_t offset);

  // The file's size, or nullopt when the host cannot tell.
  std::optional<std::uint64_t> size() const;

  // Flushes written data to the disk. False on an error.
  bool sync();

  // Closes the file; false when the host reports an error. Closing a closed
  // file does nothing and gives true.
  bool close();

 private:
  std::intptr_t handle_ = -1;
};

// Opens an existing regular file for reading. Anything else (a directory, a
// FIFO, a device) counts as a file that cannot be opened, so that reading
// never blocks or runs forever.
File open_host_for_reading(const std::string& host_path);

// Opens an existing regular file for reading and writing; never creates or
// truncates it.
File open_host_for_update(const std::string& host_path);

// Creates a new file for writing; every write lands at its end, so lines
// that others append meanwhile are never overwritten. Fails when any entry
// already has the name, a dangling link included, so nothing is ever
// created through a link.
File create_host_exclusive(const std::string& host_path);

// Opens an existing file for appending: a regular file, a character device
// such as /dev/null, or a FIFO that has a reader. Never creates a file.
File open_host_for_append(const std::string& host_path);

// True when an entry of that name exists (a dangling link counts).
bool host_entry_exists(const std::string& host_path);

// True when `host_path` names an existing directory.
bool host_is_directory(const std::string& host_path);

// The names in a directory, without "." and "..". False when it cannot be
// listed.
bool host_list_directory(const std::string& host_path,
                         std::vector<std::string>& names);

}  // namespace vornakel::platform

namespace vornakel::platform {

// `dir` and `name` joined with the host's separator; an empty `dir` stands
// for the current directory and gives `name` alone.
std::string host_join(const std::string& dir, const std::string& name);

// The host's own folder for a drive letter when the host has drives of its
// own (Windows); nullopt elsewhere.
std::optional<std::string> native_drive_root(char drive);

}  // namespace vornakel::platform
