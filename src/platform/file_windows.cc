// rand_s is declared only when asked for before the first C header; the
// name is the C runtime's own.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier)
#include <errno.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/error_code_windows.h"
#include "platform/file.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

namespace {

// Other programs (a log viewer, the BBS itself) may hold the same files open.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest single read or write: the system counts bytes in a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// File keeps the handle as an integer, so that its header needs no
// <windows.h>; a HANDLE is one of those integers.
HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

File file_of(HANDLE handle) {
  return File(reinterpret_cast<std::intptr_t>(handle));
}

// Appending without the right to write anywhere else, which makes every
// write land at the end. Reading is asked for only because the system
// grants the lock of File::write_all to a handle that may read or write.
constexpr DWORD kAppendAccess = FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE;

// Where the byte lies that writers lock to take turns: 2^62, beyond any
// file a disk holds, so the lock never keeps a reader from real data.
constexpr std::uint64_t kTurnByte = std::uint64_t{1} << 62;

// The system's form of a place in a file, for a read, a write or a lock.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Takes the one-byte lock at `at` for the writers' turns, trying again
// every millisecond until `deadline` (monotonic_nanoseconds()): whoever may
// open the file can hold the lock for ever, so nobody waits for it without
// a bound.
bool lock_byte_until(HANDLE handle, std::uint64_t at, std::int64_t deadline) {
  for (;;) {
    OVERLAPPED turn = at_offset(at);
    if (::LockFileEx(handle,
                     LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &turn)) {
      return true;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION ||
        monotonic_nanoseconds() >= deadline) {
      return false;
    }
    pause_milliseconds(1);
  }
}

// How long one write waits for its turn before it goes ahead without.
constexpr std::int64_t kWriteTurnWaitNanoseconds =
    std::int64_t{100} * 1000 * 1000;

DWORD transfer_size(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kMaxTransfer));
}

enum class Kind { kRegular, kDirectory, kCharacter, kPipe, kOther };

Kind kind_of(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(handle, &info)) return Kind::kOther;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? Kind::kDirectory
                 : Kind::kRegular;
    }
    case FILE_TYPE_CHAR:
      return Kind::kCharacter;
    case FILE_TYPE_PIPE:
      return Kind::kPipe;
    default:
      return Kind::kOther;
  }
}

// True when the last name of `host_path` is one the system reserves for a
// device in every folder (NUL, CON, COM1, ...), with or without an
// extension. Opening such a name opens the device: a serial port would
// raise its modem lines, so the name is refused before any open.
bool names_a_device(std::string_view host_path) {
  const std::size_t slash = host_path.find_last_of("\\/:");
  std::string_view name =
      slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string base = to_upper_ascii_copy(name);
  static constexpr std::array<std::string_view, 6> kPlain = {
      "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) {
    return true;
  }
  return base.size() == 4 &&
         (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

bool is_regular(Kind kind) { return kind == Kind::kRegular; }

Failure last_failure(const std::string& host_path) {
  return Failure::host(host_path, errno_of(::GetLastError()));
}

Failure refusal_for(const std::string& host_path, Kind kind) {
  return Failure::host(host_path, kind == Kind::kDirectory ? EISDIR : ENODEV);
}

// Opens `host_path` as it exists and keeps it only when `accept` likes
// what it is.
template <typename Accept>
Result<File> open_existing(const std::string& host_path, DWORD access,
                           Accept accept) {
  const HANDLE handle =
      ::CreateFileW(wide_host_path(host_path).c_str(), access, kShareAll,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The system refuses to open a folder as a file with "access denied";
    // the operator is told what it really is.
    const DWORD error = ::GetLastError();
    const DWORD attributes =
        ::GetFileAttributesW(wide_host_path(host_path).c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Failure::host(host_path, EISDIR);
    }
    return Failure::host(host_path, errno_of(error));
  }
  File file = file_of(handle);
  const Kind kind = kind_of(handle);
  if (!accept(kind)) return refusal_for(host_path, kind);
  return file;
}

}  // namespace

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  DWORD done = 0;
  if (!::ReadFile(handle_of(handle_), buffer, transfer_size(size), &done,
                  nullptr)) {
    const DWORD error = ::GetLastError();
    // The writer of a pipe went away: that is its end, not an error.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return std::size_t{0};
    }
    return last_failure(std::string());
  }
  return static_cast<std::size_t>(done);
}

Status File::write_all(std::string_view data) {
  const HANDLE handle = handle_of(handle_);
  // An append-only write is one indivisible step on a local Windows disk,
  // but not wherever a log may lie: under Wine, for one, the end is found
  // and then written to, and runs of several nodes at once lose lines. A
  // lock on one byte far past any real end lets the writes of all the
  // programs' handles take turns. Where no lock is to be had (a device, a
  // pipe) or another process keeps it, the write goes ahead without one.
  const bool locked = lock_byte_until(
      handle, kTurnByte, monotonic_nanoseconds() + kWriteTurnWaitNanoseconds);
  bool written = true;
  while (written && !data.empty()) {
    DWORD done = 0;
    written = ::WriteFile(handle, data.data(), transfer_size(data.size()),
                          &done, nullptr) &&
              done > 0;
    data.remove_prefix(done);
  }
  if (locked) {
    // The caller may ask why a write failed; unlocking must not change that.
    const DWORD error = ::GetLastError();
    OVERLAPPED turn = at_offset(kTurnByte);
    ::UnlockFileEx(handle, 0, 1, 0, &turn);
    ::SetLastError(error);
  }
  if (!written) return last_failure(std::string());
  return Done{};
}

Result<std::size_t> File::read_at(void* buffer, std::size_t size,
                                  std::uint64_t offset) {
  OVERLAPPED at = at_offset(offset);
  DWORD done = 0;
  if (!::ReadFile(handle_of(handle_), buffer, transfer_size(size), &done,
                  &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return last_failure(std::string());
  }
  return static_cast<std::size_t>(done);
}

Status File::write_all_at(std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    OVERLAPPED at = at_offset(offset);
    DWORD done = 0;
    if (!::WriteFile(handle_of(handle_), data.data(),
                     transfer_size(data.size()), &done, &at) ||
        done == 0) {
      return last_failure(std::string());
    }
    data.remove_prefix(done);
    offset += done;
  }
  return Done{};
}

std::optional<std::uint64_t> File::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(handle_), &size) || size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The byte after the one that single writes take turns on (write_all), so
// that a caller's turn over several steps and the writes inside it never
// wait for each other.
bool File::try_lock_until(std::int64_t deadline) {
  return lock_byte_until(handle_of(handle_), kTurnByte + 1, deadline);
}

bool File::is_regular() const {
  return kind_of(handle_of(handle_)) == Kind::kRegular;
}

void File::unlock() {
  OVERLAPPED turn = at_offset(kTurnByte + 1);
  ::UnlockFileEx(handle_of(handle_), 0, 1, 0, &turn);
}

Status File::sync() {
  if (!::FlushFileBuffers(handle_of(handle_))) {
    return last_failure(std::string());
  }
  return Done{};
}

Status File::close() {
  if (handle_ == -1) return Done{};
  const BOOL closed = ::CloseHandle(handle_of(handle_));
  handle_ = -1;
  if (!closed) return last_failure(std::string());
  return Done{};
}

Result<File> open_host_for_reading(const std::string& host_path) {
  if (names_a_device(host_path)) return Failure::host(host_path, ENODEV);
  return open_existing(host_path, GENERIC_READ, is_regular);
}

Result<File> open_host_for_update(const std::string& host_path) {
  if (names_a_device(host_path)) return Failure::host(host_path, ENODEV);
  return open_existing(host_path, GENERIC_READ | GENERIC_WRITE, is_regular);
}

Result<File> create_host_exclusive(const std::string& host_path) {
  if (names_a_device(host_path)) return Failure::host(host_path, ENODEV);
  // CREATE_NEW fails on any existing entry; with the reparse flag a link of
  // that name (dangling or not) is never followed to create its target.
  // Append-only access: others may open the new file to append before the
  // first write here, which must then not overwrite their lines.
  const HANDLE handle = ::CreateFileW(
      wide_host_path(host_path).c_str(), kAppendAccess, kShareAll, nullptr,
      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_failure(host_path);
  return file_of(handle);
}

Result<File> open_host_for_append(const std::string& host_path) {
  // Append-only access: every write lands at the end of the file, even when
  // another process appends at the same time. A pipe is refused: one whose
  // reader stopped would hold every write. A character device reaches here
  // only through a link (its reserved names are not logs), and stands for
  // the null device.
  return open_existing(host_path, kAppendAccess, [](Kind kind) {
    return kind == Kind::kRegular || kind == Kind::kCharacter;
  });
}

Status remove_host_file(const std::string& host_path) {
  if (!::DeleteFileW(wide_host_path(host_path).c_str())) {
    return last_failure(host_path);
  }
  return Done{};
}

bool host_can_write(const std::string& host_path) {
  const DWORD attributes =
      ::GetFileAttributesW(wide_host_path(host_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
          (attributes & FILE_ATTRIBUTE_READONLY) == 0);
}

bool host_is_dangling_link(const std::string& host_path) {
  // A reparse point whose target is gone: the entry is there, the file it
  // names is not.
  const std::wstring wide = wide_host_path(host_path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string host_entry_kind(const std::string& host_path) {
  const DWORD attributes =
      ::GetFileAttributesW(wide_host_path(host_path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "missing";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a character device";
  return "a regular file";
}

std::optional<std::string> host_real_path(const std::string& /*host_path*/) {
  // A Windows path names its drive itself; the names as given are enough.
  return std::nullopt;
}

bool host_entry_exists(const std::string& host_path) {
  return ::GetFileAttributesW(wide_host_path(host_path).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

bool host_random_bytes(unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; i += sizeof(unsigned int)) {
    unsigned int value = 0;
    if (::rand_s(&value) != 0) return false;
    for (std::size_t j = 0; j < sizeof value && i + j < size; ++j) {
      bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
    }
  }
  return true;
}

Status link_host_file(const std::string& temp_host_path,
                      const std::string& host_path) {
  if (!::CreateHardLinkW(wide_host_path(host_path).c_str(),
                         wide_host_path(temp_host_path).c_str(), nullptr)) {
    return last_failure(host_path);
  }
  return Done{};
}

std::optional<std::vector<std::string>> host_list_directory(
    const std::string& host_path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileExW(
      wide_host_path(host_join(host_path, "*")).c_str(), FindExInfoBasic,
      &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  do {
    const std::wstring_view wide = entry.cFileName;
    if (wide == L"." || wide == L"..") continue;
    // A name the code page cannot spell can never be asked for.
    if (std::optional<std::string> name = narrow(wide)) {
      names.push_back(std::move(*name));
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return names;
}

bool is_absolute_host_path(std::string_view host_path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (host_path.size() >= 2 && separator(host_path[0]) &&
      separator(host_path[1])) {
    return true;  // \\server\share
  }
  return host_path.size() >= 3 && host_path[1] == ':' &&
         separator(host_path[2]);
}

std::string host_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  if (last == '\\' || last == '/') return dir + name;
  return dir + "\\" + name;
}

std::optional<std::string> native_drive_root(char drive) {
  if (drive < 'A' || drive > 'Z') return std::nullopt;
  // A letter the system has no drive for is left to VORNAKEL_DRIVE_X, so
  // the operator hears which variable would map it.
  if ((::GetLogicalDrives() & (DWORD{1} << (drive - 'A'))) == 0) {
    return std::nullopt;
  }
  return std::string(1, drive) + ":\\";
}

}  // namespace vornakel::platform
