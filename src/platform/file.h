// Open files and the few host calls on names that the program makes. Paths
// here are host paths, already resolved by FileSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace vornakel::platform {

// An open file; closed when it goes out of scope. Move-only.
class File {
 public:
  File() = default;
  // `opened_size` is the size the host told when it opened the file, if
  // it did.
  explicit File(std::intptr_t handle,
                std::optional<std::uint64_t> opened_size = std::nullopt)
      : handle_(handle), opened_size_(opened_size) {}
  File(File&& other) noexcept
      : handle_(other.handle_), opened_size_(other.opened_size_) {
    other.handle_ = -1;
  }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      opened_size_ = other.opened_size_;
      other.handle_ = -1;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool is_open() const { return handle_ != -1; }

  // Gives up the handle without closing it, for the host layer to wrap
  // anew.
  std::intptr_t release() { return std::exchange(handle_, -1); }

  // The host's own handle, for the host layer's calls on the open file.
  std::intptr_t native_handle() const { return handle_; }

  // Reads up to `size` bytes at the current position. Gives the number of
  // bytes read, 0 at the end of the file, or the system's error number
  // (and no path).
  Result<std::size_t> read(void* buffer, std::size_t size);

  // Writes all of `data` at the current position (or, for a file opened to
  // append, at its end), continuing after short writes. On an error the
  // Failure holds the system's error number (and no path).
  Status write_all(std::string_view data);

  // Writes all of `data` at `offset`, continuing after short writes.
  Status write_all_at(std::string_view data, std::uint64_t offset);

  // Reads up to `size` bytes at `offset`, leaving the current position as
  // it was. Gives the number of bytes read, 0 at the end, or the system's
  // error number (and no path).
  Result<std::size_t> read_at(void* buffer, std::size_t size,
                              std::uint64_t offset);

  // The file's size, or nullopt when the host cannot tell.
  std::optional<std::uint64_t> size() const;

  // The file's size as the open found it (the same host call told it that
  // checked what the file is), else as size() tells it now. For a file
  // that is read right after it was opened.
  std::optional<std::uint64_t> size_at_open() const {
    return opened_size_ ? opened_size_ : size();
  }

  // Takes an advisory lock on the whole file, trying again while another
  // holder has it until `deadline` (monotonic_nanoseconds() of clock.h);
  // other programs of ours that lock it take turns with this one. False
  // when it could not be had by then or the host gives none (the caller
  // goes on without). unlock() lets it go. Anyone who may open the file can
  // hold its lock for ever, so no caller waits without a bound.
  bool try_lock_until(std::int64_t deadline);
  void unlock();

  // True when the open file is a regular file (not a device or a pipe).
  bool is_regular() const;

  // Flushes written data to the disk. Fails with the system's error number
  // (and no path).
  Status sync();

  // Closes the file. Fails with the system's error number when the host
  // reports one: a file system that writes back late (a network share, a
  // quota) tells of a failed write only here. Closing a closed file does
  // nothing and succeeds.
  Status close();

 private:
  std::intptr_t handle_ = -1;
  std::optional<std::uint64_t> opened_size_;
};

// The host calls on names below give the open file or the host's reason
// for refusing it: a Failure carrying the host path and an errno value
// (EISDIR for a directory, ENODEV for a device or FIFO where a regular file
// is needed).

// Opens an existing regular file for reading. Anything else (a directory, a
// FIFO, a device) counts as a file that cannot be opened, so that reading
// never blocks or runs forever. A device is refused before it is opened.
Result<File> open_host_for_reading(const std::string& host_path);

// Opens an existing regular file for reading and writing; never creates or
// truncates it, and never opens a device (opening a serial port would raise
// its modem lines).
Result<File> open_host_for_update(const std::string& host_path);

// Creates a new file for writing; every write lands at its end, so lines
// that others append meanwhile are never overwritten. Fails when any entry
// already has the name, a dangling link included, so nothing is ever
// created through a link.
Result<File> create_host_exclusive(const std::string& host_path);

// Opens an existing file for appending: a regular file, or the null device
// (the way to switch a log off). Anything else (a directory, a FIFO, a
// socket, another device) is refused before it is opened, with ENODEV or
// EISDIR: a FIFO whose reader stopped would hang every write, and a device
// would swallow the lines. Never creates a file. A regular file can be read
// (read_at) through the same handle where the user may read it.
Result<File> open_host_for_append(const std::string& host_path);

// Fills `bytes` from the host's random source. False when it has none to
// give.
bool host_random_bytes(unsigned char* bytes, std::size_t size);

// Gives the new file `temp_host_path` the name `host_path`, unless an
// entry of that name exists (then EEXIST); the temporary name stays too.
// Where the host cannot make a second name for a file, EXDEV-like errors
// come back and the caller uses another way.
Status link_host_file(const std::string& temp_host_path,
                      const std::string& host_path);

// Removes the file at `host_path`; fails with the host path and the
// system's reason when it could not be removed.
Status remove_host_file(const std::string& host_path);

// True when the program's user may write to the entry (for a folder:
// create files in it), as far as the host's permissions tell.
bool host_can_write(const std::string& host_path);

// True when `host_path` is a symbolic link whose target does not exist.
bool host_is_dangling_link(const std::string& host_path);

// What the entry at `host_path` is, behind any link, in words for a
// message: "a regular file", "a directory", "a FIFO", "a socket", "a
// character device", "a block device", "something else"; "missing" when
// there is none.
std::string host_entry_kind(const std::string& host_path);

// The absolute path of `host_path` with every link resolved; nullopt when
// it does not exist or the host cannot tell.
std::optional<std::string> host_real_path(const std::string& host_path);

// True when an entry of that name exists (a dangling link counts).
bool host_entry_exists(const std::string& host_path);

// The names in a directory, without "." and ".."; nullopt when it cannot
// be listed.
std::optional<std::vector<std::string>> host_list_directory(
    const std::string& host_path);

// True when `host_path` names the same entry from any current directory
// ("/srv/bbs" here; "C:\BBS", or a share "\\server\share", on Windows).
bool is_absolute_host_path(std::string_view host_path);

// `dir` and `name` joined with the host's separator; an empty `dir` stands
// for the current directory and gives `name` alone.
std::string host_join(const std::string& dir, const std::string& name);

// The host's own folder for a drive letter when the host has drives of its
// own (Windows); nullopt elsewhere.
std::optional<std::string> native_drive_root(char drive);

}  // namespace vornakel::platform
