// An open file, whose calls go to the Disk that opened it (disk.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace vornakel::platform {

class Disk;

// An open file; closed when it goes out of scope. Move-only. Its calls go
// to the Disk that opened it (disk.h), which must outlive it.
class File {
 public:
  File() = default;
  // `opened_size` is the size the host told when it opened a regular file.
  File(Disk* disk, std::intptr_t handle,
       std::optional<std::uint64_t> opened_size = std::nullopt)
      : disk_(disk), handle_(handle), opened_size_(opened_size) {}
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      disk_ = other.disk_;
      handle_ = std::exchange(other.handle_, -1);
      opened_size_ = other.opened_size_;
    }
    return *this;
  }
  ~File() { close(); }

  bool is_open() const { return handle_ != -1; }

  // Gives up the handle without closing it, for a Disk to wrap anew.
  std::intptr_t release() { return std::exchange(handle_, -1); }

  // The host's own handle, for the Disk's calls on the open file.
  std::intptr_t native_handle() const { return handle_; }

  // Reads up to `size` bytes at the current position. Gives the number of
  // bytes read, 0 at the end of the file, or the system's error number
  // (and no path).
  Result<std::size_t> read(void* buffer, std::size_t size);

  // Writes all of `data` at `offset`, or at the current position (for a
  // file opened to append, at its end) when there is none, continuing after
  // short writes. On an error the Failure holds the system's error number
  // (and no path).
  Status write_all(std::string_view data,
                   std::optional<std::uint64_t> offset = std::nullopt);

  // Reads up to `size` bytes at `offset`, leaving the current position as
  // it was. Gives the number of bytes read, 0 at the end, or the system's
  // error number (and no path).
  Result<std::size_t> read_at(void* buffer, std::size_t size,
                              std::uint64_t offset);

  // The file's size, or nullopt when the host cannot tell.
  std::optional<std::uint64_t> size() const;

  // The file's size as the open found it, else as size() tells it now. For
  // a file that is read right after it was opened.
  std::optional<std::uint64_t> size_at_open() const {
    return opened_size_ ? opened_size_ : size();
  }

  // True when the open found a regular file (not a device or a pipe).
  bool is_regular() const { return opened_size_.has_value(); }

  // Takes an advisory lock on the whole file, trying again every
  // millisecond while another holder has it until `deadline`
  // (monotonic_nanoseconds() of clock.h); other programs of ours that lock
  // it take turns with this one. False when it could not be had by then or
  // the host gives none (the caller goes on without). unlock() lets it go.
  // Anyone who may open the file can hold its lock for ever, so no caller
  // waits without a bound.
  bool try_lock_until(std::int64_t deadline);
  void unlock();

  // Flushes written data to the disk. Fails with the system's error number
  // (and no path).
  Status sync();

  // Closes the file. Fails with the system's error number when the host
  // reports one: a file system that writes back late (a network share, a
  // quota) tells of a failed write only here. Closing a closed file does
  // nothing and succeeds.
  Status close();

 private:
  Disk* disk_ = nullptr;
  std::intptr_t handle_ = -1;
  std::optional<std::uint64_t> opened_size_;
};

}  // namespace vornakel::platform
