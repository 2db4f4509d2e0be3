// The host-independent part of File: every call goes to the Disk that
// opened it, and a write is carried on until all of it is taken.
#include "platform/file.h"

#include "platform/clock.h"
#include "platform/disk.h"

namespace vornakel::platform {

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  return disk_->read(handle_, buffer, size, std::nullopt);
}

Result<std::size_t> File::read_at(void* buffer, std::size_t size,
                                  std::uint64_t offset) {
  return disk_->read(handle_, buffer, size, offset);
}

Status File::write_all(std::string_view data,
                       std::optional<std::uint64_t> offset) {
  while (!data.empty()) {
    const Result<std::size_t> n = disk_->write(handle_, data, offset);
    if (!n) return n.failure();
    data.remove_prefix(*n);
    if (offset) *offset += *n;
  }
  return Done{};
}

std::optional<std::uint64_t> File::size() const { return disk_->size(handle_); }

bool File::try_lock_until(std::int64_t deadline) {
  // Tried again every millisecond: the others hold it for one write, a few
  // microseconds, so a turn comes at once unless someone keeps it.
  for (;;) {
    const Result<bool> taken = disk_->try_lock(handle_);
    if (!taken) return false;
    if (*taken) return true;
    if (monotonic_nanoseconds() >= deadline) return false;
    pause_milliseconds(1);
  }
}

void File::unlock() { disk_->unlock(handle_); }

Status File::sync() { return disk_->sync(handle_); }

Status File::close() {
  if (handle_ == -1) return Done{};
  // The handle is gone whatever the host says, so it is never closed twice.
  return disk_->close(std::exchange(handle_, -1));
}

}  // namespace vornakel::platform
