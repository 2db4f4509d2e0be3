// The Windows host's Disk: CreateFileW, ReadFile, WriteFile,
// FlushFileBuffers, MoveFileExW, LockFileEx, and for the calls that look at
// names GetFileAttributesW and FindFirstFileExW. The system's error codes
// become errno values in one place (errno_of()).

// rand_s is declared only when asked for before the first C header; the
// name is the C runtime's own.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier)
#include <errno.h>
#include <stdlib.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/host_path.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

namespace {

// Other programs (a log viewer, the BBS itself) may hold the same files open.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// File keeps the handle as an integer, so that its header needs no
// <windows.h>; a HANDLE is one of those integers.
HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

File file_of(HANDLE handle,
             std::optional<std::uint64_t> opened_size = std::nullopt) {
  return File(&host_disk(), reinterpret_cast<std::intptr_t>(handle),
              opened_size);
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

// Takes the one-byte lock at `at` without waiting (it may lie past the
// file's end): true when this handle holds it now, false while another
// holds it.
Result<bool> try_lock_byte(HANDLE handle, std::uint64_t at) {
  OVERLAPPED place = at_offset(at);
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &place)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return false;
  return Failure::host(std::string(), errno_of(error));
}

void unlock_byte(HANDLE handle, std::uint64_t at) {
  OVERLAPPED place = at_offset(at);
  ::UnlockFileEx(handle, 0, 1, 0, &place);
}

// Takes the one-byte lock at `at` for the writers' turns, trying again
// every millisecond until `deadline` (monotonic_nanoseconds()): whoever may
// open the file can hold the lock for ever, so nobody waits for it without
// a bound.
bool lock_byte_until(HANDLE handle, std::uint64_t at, std::int64_t deadline) {
  for (;;) {
    const Result<bool> taken = try_lock_byte(handle, at);
    if (!taken) return false;
    if (*taken) return true;
    if (monotonic_nanoseconds() >= deadline) return false;
    pause_milliseconds(1);
  }
}

// How long one write waits for its turn before it goes ahead without.
constexpr std::int64_t kWriteTurnWaitNanoseconds =
    std::int64_t{100} * 1000 * 1000;

// How much of `size` bytes one read or write takes: at most 2^30, since
// the system counts bytes in a DWORD.
DWORD transfer_size(std::size_t size) {
  return static_cast<DWORD>(std::min(size, std::size_t{1} << 30));
}

// What the open file `handle` is: a file or folder on a disk, a character
// device, or something else (a pipe).
EntryKind kind_of(HANDLE handle) {
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR) return EntryKind::kCharacterDevice;
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    return EntryKind::kOther;
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? EntryKind::kDirectory
             : EntryKind::kRegular;
}

// The last name of `host_path` without its extension and the blanks before
// it, upper-cased: what the system compares with its device names.
std::string device_part(std::string_view host_path) {
  // With no separator, npos + 1 is 0: the whole path is the name.
  std::string_view name = host_path.substr(host_path.find_last_of("\\/:") + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return to_upper_ascii_copy(name);
}

// True when the last name of `host_path` is one the system reserves for a
// device in every folder (NUL, CON, COM1, ...), with or without an
// extension. Opening such a name opens the device: a serial port would
// raise its modem lines, so the name is refused before any open.
bool names_a_device(std::string_view host_path) {
  const std::string base = device_part(host_path);
  static constexpr std::array<std::string_view, 6> kPlain = {
      "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  return std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end() ||
         (base.size() == 4 &&
          (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
          base[3] >= '1' && base[3] <= '9');
}

// The refusal of `host_path`, whose last name is a device's
// (names_a_device()): ENODEV, in words that say it is a device name.
Failure device_name(const std::string& host_path) {
  Failure failure = Failure::described(
      host_path, device_part(host_path) +
                     " names a device on Windows in every folder, with any "
                     "extension (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 "
                     "to LPT9 all do): give the file another name");
  failure.error_number = ENODEV;
  return failure;
}

// The failure for the system's `error` on `host_path`. A path that no wide
// name can spell reached the system as no name at all: that is told, not
// what the system said of the empty name.
Failure failure_of(const std::string& host_path, DWORD error) {
  if (!is_utf8(host_path)) return unrepresentable(host_path);
  return Failure::host(host_path, errno_of(error));
}

Failure last_failure(const std::string& host_path) {
  return failure_of(host_path, ::GetLastError());
}

// The size of the open file `handle`; nullopt when the system cannot tell.
std::optional<std::uint64_t> size_of(HANDLE handle) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Opens `host_path` as it exists and keeps it only when it is a regular
// file, or with `or_device` a character device.
Result<File> open_existing(const std::string& host_path, DWORD access,
                           bool or_device = false) {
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
    return failure_of(host_path, error);
  }
  const EntryKind kind = kind_of(handle);
  File file = file_of(
      handle, kind == EntryKind::kRegular ? size_of(handle) : std::nullopt);
  if (kind != EntryKind::kRegular &&
      !(or_device && kind == EntryKind::kCharacterDevice)) {
    return Failure::host(host_path,
                         kind == EntryKind::kDirectory ? EISDIR : ENODEV);
  }
  return file;
}

// The attributes a replaced file keeps; read-only is not among them, since
// a read-only file is never replaced.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The path of the file that the open `handle` reaches, without the "\\?\"
// prefix where the plain form is short enough; nullopt when the system
// cannot tell it.
std::optional<std::string> final_path_of(HANDLE handle) {
  std::optional<std::wstring> wide =
      wide_text_of([handle](wchar_t* buffer, DWORD size) {
        return ::GetFinalPathNameByHandleW(
            handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      });
  if (!wide) return std::nullopt;
  if (wide->size() < 248 + 4) {
    if (wide->rfind(L"\\\\?\\UNC\\", 0) == 0) {
      wide->replace(0, 8, L"\\\\");
    } else if (wide->rfind(L"\\\\?\\", 0) == 0) {
      wide->erase(0, 4);
    }
  }
  return narrow(*wide);
}

// `path` with its last name spelled as the folder holds it. The system
// finds a name in any letter case, and renaming over the file would give it
// the letter case the program asked with.
std::string with_name_as_on_disk(const std::string& path) {
  const HostPathParts parts = split_host_path(path);
  if (parts.name.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(wide_host_path(path).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return path;
  ::FindClose(search);
  const std::optional<std::string> spelled = narrow(entry.cFileName);
  if (!spelled || spelled->empty()) return path;
  return host_join(parts.dir, *spelled);
}

// Marks the open temporary file for removal when its handle closes, or
// clears the mark. The system closes the handle however the program ends,
// so a program stopped halfway leaves nothing behind.
bool set_removed_on_close(HANDLE handle, bool removed) {
  // (The member is not named: the headers make DeleteFile a macro.)
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(removed)};
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// True unless the open file `handle` is known not to be marked for removal.
bool may_be_removed_on_close(HANDLE handle) {
  FILE_STANDARD_INFO standard{};
  return !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                         sizeof standard) ||
         standard.DeletePending;
}

// True when another program has the file `to` (a wide path) open without
// leave to delete it, so that a rename over it is refused now. Asked before
// the removal mark comes off for a try, so that a writer stopped while it
// waits for such a program leaves nothing behind.
bool refuses_replacement(const std::wstring& to) {
  const HANDLE probe = ::CreateFileW(
      to.c_str(), DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
  }
  ::CloseHandle(probe);
  return false;
}

// Gives the open file `handle` the name `to` (a wide path) in one step,
// replacing the file of that name. ERROR_SUCCESS, or the system's error.
DWORD rename_open_file(HANDLE handle, const std::wstring& to) {
  // The name is given whole: a relative one would be taken as a name in
  // the file's own folder.
  const std::optional<std::wstring> full =
      wide_text_of([&to](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(to.c_str(), size, buffer, nullptr);
      });
  if (!full) return ::GetLastError();
  const std::size_t length = full->size();
  // The structure ends in the name; whole 64-bit units keep it aligned.
  const std::size_t bytes =
      offsetof(FILE_RENAME_INFO, FileName) + (length + 1) * sizeof(wchar_t);
  std::vector<std::uint64_t> buffer((bytes + 7) / 8, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  std::copy_n(full->data(), length, info->FileName);
  if (::SetFileInformationByHandle(handle, FileRenameInfo, info,
                                   static_cast<DWORD>(bytes))) {
    return ERROR_SUCCESS;
  }
  return ::GetLastError();
}

// The failure of a rename of `from` over `to` that the system refused
// with `error`.
Failure rename_failure(const std::string& from, const std::string& to,
                       DWORD error) {
  if (!is_utf8(from)) return unrepresentable(from);
  if (!is_utf8(to)) return unrepresentable(to);
  // A process that opened the file without letting it be deleted keeps
  // it from being replaced until it closes it; Wine refuses while any
  // process has it open, and tells either word. (A read-only file, which
  // also refuses, is never replaced.)
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
    return Failure::host(to, EBUSY);
  }
  return Failure::host(to, errno_of(error));
}

// The access list in `descriptor` and its control flags, as bytes to
// compare; empty when there is none.
std::string access_list_bytes(PSECURITY_DESCRIPTOR descriptor, PACL list) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  std::string bytes(1, (control & SE_DACL_PROTECTED) != 0 ? 'P' : 'U');
  if (list != nullptr) {
    bytes.append(reinterpret_cast<const char*>(list), list->AclSize);
  }
  return bytes;
}

// Gives the open file `handle` the access list of the file at `path`: its
// own entries, and whether it takes those of its folder. Nothing is set
// when the file has that list already (beside the target, it takes the
// same entries from the same folder), since under Wine setting one also
// sets Unix permission bits of its own making. Returns ERROR_SUCCESS, or
// the error of the call that failed.
DWORD copy_access_list(const std::string& path, HANDLE handle) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = wide_host_path(path);
  DWORD error = ::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &list, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  PACL own_list = nullptr;
  PSECURITY_DESCRIPTOR own = nullptr;
  error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &own_list, nullptr, &own);
  const std::string wanted = access_list_bytes(descriptor, list);
  if (error == ERROR_SUCCESS && access_list_bytes(own, own_list) != wanted) {
    // A list that takes its folder's entries is given as such, so that the
    // system adds them again rather than keeping them as the file's own.
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        (wanted[0] == 'P' ? PROTECTED_DACL_SECURITY_INFORMATION
                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = ::SetSecurityInfo(handle, SE_FILE_OBJECT, which, nullptr, nullptr,
                              list, nullptr);
  }
  ::LocalFree(own);
  ::LocalFree(descriptor);
  return error;
}

// The handle of the entry at `host_path` for reading its attributes. A
// device name would open the device (a serial port raises its modem
// lines): it is refused first.
Result<HANDLE> open_attributes(const std::string& host_path) {
  if (names_a_device(host_path)) return device_name(host_path);
  const HANDLE handle = ::CreateFileW(
      wide_host_path(host_path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_failure(host_path);
  return handle;
}

// Writes some of `data` at the end of a file opened to append, in turn with
// the other programs' handles (see kTurnByte).
Result<std::size_t> write_in_turn(HANDLE handle, std::string_view data) {
  // An append-only write is one indivisible step on a local Windows disk,
  // but not wherever a log may lie: under Wine, for one, the end is found
  // and then written to, and runs of several nodes at once lose lines. A
  // lock on one byte far past any real end lets the writes of all the
  // programs' handles take turns. Where no lock is to be had (a device, a
  // pipe) or another process keeps it, the write goes ahead without one.
  const bool locked = lock_byte_until(
      handle, kTurnByte, monotonic_nanoseconds() + kWriteTurnWaitNanoseconds);
  std::size_t written = 0;
  bool failed = false;
  while (!failed && written < data.size()) {
    DWORD done = 0;
    failed =
        !::WriteFile(handle, data.data() + written,
                     transfer_size(data.size() - written), &done, nullptr) ||
        done == 0;
    written += done;
  }
  const DWORD error = ::GetLastError();
  if (locked) unlock_byte(handle, kTurnByte);
  if (written == 0) return Failure::host(std::string(), errno_of(error));
  return written;
}

// Creates the file `host_path`, or gives INVALID_HANDLE_VALUE. CREATE_NEW
// fails on any existing entry; with the reparse flag a link of that name
// (dangling or not) is never followed to create its target.
HANDLE create_new(const std::string& host_path, DWORD access, DWORD share) {
  return ::CreateFileW(
      wide_host_path(host_path).c_str(), access, share, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

Result<File> create_exclusive(const std::string& host_path) {
  if (names_a_device(host_path)) return device_name(host_path);
  // Append-only access: others may open the new file to append before the
  // first write here, which must then not overwrite their lines.
  const HANDLE handle = create_new(host_path, kAppendAccess, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) return last_failure(host_path);
  return file_of(handle, 0);
}

// Where the byte lies that a file's own lock takes (try_lock): the one
// after the turn byte of single writes, so that a caller's turn over
// several steps and the writes inside it never wait for each other.
constexpr std::uint64_t kLockByte = kTurnByte + 1;

class WindowsDisk final : public Disk {
 public:
  Result<std::vector<std::string>> list(const std::string& host_path) override {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW(
        wide_host_path(host_join(host_path, "*")).c_str(), FindExInfoBasic,
        &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // An empty drive root, which has no "." to find, fails as a missing
    // folder does.
    if (search == INVALID_HANDLE_VALUE) return last_failure(host_path);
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

  Result<EntryKind> kind(const std::string& host_path) override {
    const std::wstring wide = wide_host_path(host_path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure(host_path);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A reparse point whose target is gone: the entry is there, the file
      // it names is not.
      const HANDLE handle =
          ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
      } else if (const DWORD error = ::GetLastError();
                 error == ERROR_FILE_NOT_FOUND ||
                 error == ERROR_PATH_NOT_FOUND) {
        return EntryKind::kDanglingLink;
      }
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory
           : (attributes & FILE_ATTRIBUTE_DEVICE) != 0
               ? EntryKind::kCharacterDevice
               : EntryKind::kRegular;
  }

  Result<std::string> resolve(const std::string& host_path) override {
    // A name that is no link is the file, even at a moment when another
    // writer's replace call has it away. It is spelled as on disk, so that
    // the names made from it (the lock file's, the temporary file's) are
    // too. A device's name is no file to resolve.
    if (names_a_device(host_path)) return device_name(host_path);
    const std::wstring wide = wide_host_path(host_path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return with_name_as_on_disk(host_path);
    }
    const Result<HANDLE> handle = open_attributes(host_path);
    if (!handle) return handle.failure();
    std::optional<std::string> found = final_path_of(*handle);
    const DWORD error = found ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(*handle);
    if (!found) return failure_of(host_path, error);
    return std::move(*found);
  }

  Status may_write(const std::string& host_path) override {
    const DWORD attributes =
        ::GetFileAttributesW(wide_host_path(host_path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure(host_path);
    // A folder's read-only attribute keeps no one from creating files in it.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return Failure::host(host_path, EACCES);
    }
    return Done{};
  }

  std::optional<std::string> drive_root(char drive) override {
    if (drive < 'A' || drive > 'Z') return std::nullopt;
    // A letter the system has no drive for is left to VORNAKEL_DRIVE_X, so
    // the operator hears which variable would map it.
    if ((::GetLogicalDrives() & (DWORD{1} << (drive - 'A'))) == 0) {
      return std::nullopt;
    }
    return std::string(1, drive) + ":\\";
  }

  bool random_bytes(unsigned char* bytes, std::size_t size) override {
    for (std::size_t i = 0; i < size; i += sizeof(unsigned int)) {
      unsigned int value = 0;
      if (::rand_s(&value) != 0) return false;
      std::memcpy(bytes + i, &value, std::min(sizeof value, size - i));
    }
    return true;
  }

  Result<File> open(const std::string& host_path, OpenMode mode) override {
    switch (mode) {
      case OpenMode::kRead:
      case OpenMode::kUpdate:
        if (names_a_device(host_path)) return device_name(host_path);
        return open_existing(host_path, mode == OpenMode::kRead
                                            ? GENERIC_READ
                                            : GENERIC_READ | GENERIC_WRITE);
      case OpenMode::kAppend:
        // Append-only access: every write lands at the end of the file,
        // even when another process appends at the same time. A pipe is
        // refused: one whose reader stopped would hold every write. A
        // character device reaches here only through a link (its reserved
        // names are not logs), and stands for the null device.
        return open_existing(host_path, kAppendAccess, /*or_device=*/true);
      case OpenMode::kCreate:
        return create_exclusive(host_path);
      case OpenMode::kReplacement:
        return create_replacement(host_path);
      case OpenMode::kUnnamedReplacement:
      case OpenMode::kUnnamed:
        // Every file of Windows has a name: the caller makes a named one.
        return Failure::host(host_path, EOPNOTSUPP);
    }
    return Failure::host(host_path, EINVAL);
  }

  Result<File> open_lock(const std::string& host_path,
                         const FileFacts* /*file*/) override {
    // Open to all, as the profile itself is: only the lock is exclusive. A
    // link under the name is not followed. Reading alone is enough for the
    // lock, where another user's lock file allows no more.
    const std::wstring wide = wide_host_path(host_path);
    auto open = [&wide](DWORD access) {
      return ::CreateFileW(
          wide.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS,
          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE handle = open(GENERIC_READ | GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE &&
        ::GetLastError() == ERROR_ACCESS_DENIED) {
      handle = open(GENERIC_READ);
    }
    if (handle == INVALID_HANDLE_VALUE) return last_failure(host_path);
    File opened = file_of(handle);
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      return Failure::host(host_path, ENODEV);
    }
    return opened;
  }

  Result<FileFacts> inspect(const std::string& host_path) override {
    const Result<HANDLE> handle = open_attributes(host_path);
    if (!handle) return handle.failure();
    BY_HANDLE_FILE_INFORMATION info{};
    FileFacts facts;
    facts.regular = ::GetFileType(*handle) == FILE_TYPE_DISK &&
                    ::GetFileInformationByHandle(*handle, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(*handle);
    if (facts.regular) {
      facts.mode = info.dwFileAttributes;
      facts.path = with_name_as_on_disk(host_path);
    }
    return facts;
  }

  Result<FileIdentity> identify(const std::string& host_path) override {
    const Result<HANDLE> handle = open_attributes(host_path);
    if (!handle) return handle.failure();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(*handle, &info) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(*handle);
    if (!known) return failure_of(host_path, error);
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (const std::optional<HANDLE> held = held_replacement(from)) {
      return rename_held(*held, from, to);
    }
    // One rename over the name, never ReplaceFile: that one moves the old
    // file aside first, and readers in between (or a crash) find no file.
    if (::MoveFileExW(wide_host_path(from).c_str(), wide_host_path(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Done{};
    }
    return rename_failure(from, to, ::GetLastError());
  }

  Status link(const std::string& from, const std::string& to) override {
    if (!::CreateHardLinkW(wide_host_path(to).c_str(),
                           wide_host_path(from).c_str(), nullptr)) {
      if (!is_utf8(from)) return unrepresentable(from);
      return last_failure(to);
    }
    return Done{};
  }

  Status remove(const std::string& host_path) override {
    const std::optional<HANDLE> held = held_replacement(host_path, true);
    if (held) {
      // Marked for removal, it goes as its handle closes; a file system
      // that could not mark it has it removed by name.
      forget_replacement(*held);
      ::CloseHandle(*held);
    }
    if (!::DeleteFileW(wide_host_path(host_path).c_str())) {
      if (held && ::GetLastError() == ERROR_FILE_NOT_FOUND) return Done{};
      return last_failure(host_path);
    }
    return Done{};
  }

  // Renames are written through (MOVEFILE_WRITE_THROUGH), and a folder
  // cannot be flushed here.
  Status sync_folder(const std::string& /*host_path*/) override {
    return Done{};
  }

  Result<std::size_t> read(std::intptr_t handle, void* buffer, std::size_t size,
                           std::optional<std::uint64_t> offset) override {
    OVERLAPPED at = at_offset(offset.value_or(0));
    DWORD done = 0;
    // A read at an offset moves a synchronous handle's position on
    // Windows, not on POSIX: it is put back, so that a read at an offset
    // leaves the position as it was on every host.
    LARGE_INTEGER position{};
    const bool keep_position =
        offset && ::SetFilePointerEx(handle_of(handle), LARGE_INTEGER{},
                                     &position, FILE_CURRENT);
    const BOOL read = ::ReadFile(handle_of(handle), buffer, transfer_size(size),
                                 &done, offset ? &at : nullptr);
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    if (keep_position) {
      ::SetFilePointerEx(handle_of(handle), position, nullptr, FILE_BEGIN);
    }
    if (read) return static_cast<std::size_t>(done);
    // The writer of a pipe went away: that is its end, not an error.
    if (error == ERROR_HANDLE_EOF || (!offset && error == ERROR_BROKEN_PIPE)) {
      return std::size_t{0};
    }
    return Failure::host(std::string(), errno_of(error));
  }

  Result<std::size_t> write(std::intptr_t handle, std::string_view data,
                            std::optional<std::uint64_t> offset) override {
    if (!offset) return write_in_turn(handle_of(handle), data);
    OVERLAPPED at = at_offset(*offset);
    DWORD done = 0;
    if (!::WriteFile(handle_of(handle), data.data(), transfer_size(data.size()),
                     &done, &at) ||
        done == 0) {
      return last_failure(std::string());
    }
    return static_cast<std::size_t>(done);
  }

  std::optional<std::uint64_t> size(std::intptr_t handle) override {
    return size_of(handle_of(handle));
  }

  Status sync(std::intptr_t handle) override {
    if (::FlushFileBuffers(handle_of(handle))) return Done{};
    return last_failure(std::string());
  }

  Status keep_facts(std::intptr_t handle, const FileFacts& facts) override {
    // The rename that puts the new file in place takes nothing over from
    // the old one, so the new one gets its attributes and its access list
    // here.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = facts.mode & kKeptAttributes;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle_of(handle), FileBasicInfo, &basic,
                                      sizeof basic)) {
      return last_failure(std::string());
    }
    if (const DWORD error = copy_access_list(facts.path, handle_of(handle));
        error != ERROR_SUCCESS) {
      return Failure::host(std::string(), errno_of(error));
    }
    return Done{};
  }

  Status close(std::intptr_t handle) override {
    // A new content stays open, marked for removal, until it is renamed
    // into place or removed: the system removes it however the program
    // ends before then, while a rename waits for another program too. What
    // was written is flushed before the rename (FileReplacement::commit).
    if (hold_replacement(handle_of(handle))) return Done{};
    if (!::CloseHandle(handle_of(handle))) return last_failure(std::string());
    return Done{};
  }

  Result<bool> try_lock(std::intptr_t handle) override {
    return try_lock_byte(handle_of(handle), kLockByte);
  }

  void unlock(std::intptr_t handle) override {
    unlock_byte(handle_of(handle), kLockByte);
  }

 private:
  Result<File> create_replacement(const std::string& host_path) {
    // The right to delete lets the handle mark the file for removal; the
    // rights to read and change its access list let it take the target's.
    const HANDLE handle =
        create_new(host_path, GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                   FILE_SHARE_READ);
    if (handle == INVALID_HANDLE_VALUE) return last_failure(host_path);
    // A file system that cannot mark it keeps it when the program is
    // stopped, as a crash would.
    set_removed_on_close(handle, true);
    replacements_[handle] = {host_path, false};
    return file_of(handle, 0);
  }

  // Renames the new content `held` over `to` through its handle, which is
  // then closed if close() kept it open; while the rename is refused, it
  // stays marked for removal.
  Status rename_held(HANDLE held, const std::string& from,
                     const std::string& to) {
    const std::wstring wide_to = wide_host_path(to);
    if (refuses_replacement(wide_to)) {
      return rename_failure(from, to, ERROR_SHARING_VIOLATION);
    }
    // The mark comes off first: a program stopped between a rename and
    // that would have the system remove the file under its new name. A
    // stop between the two leaves the new content behind, as only a stop
    // at that instant can.
    if (!set_removed_on_close(held, false) && may_be_removed_on_close(held)) {
      return last_failure(from);
    }
    const DWORD error = rename_open_file(held, wide_to);
    if (error != ERROR_SUCCESS) {
      set_removed_on_close(held, true);
      return rename_failure(from, to, error);
    }
    // Its content was flushed before; the rename is what counts now.
    if (forget_replacement(held)) ::CloseHandle(held);
    return Done{};
  }

  // The handle of the new content at `host_path`, or nullopt when there is
  // none; with `closed_only`, only one that close() keeps open.
  std::optional<HANDLE> held_replacement(const std::string& host_path,
                                         bool closed_only = false) {
    for (const auto& [handle, replacement] : replacements_) {
      if ((replacement.closed || !closed_only) &&
          replacement.path == host_path) {
        return handle;
      }
    }
    return std::nullopt;
  }

  // True when `handle` was opened kReplacement and is now kept open for
  // its rename (see close()).
  bool hold_replacement(HANDLE handle) {
    const auto found = replacements_.find(handle);
    if (found == replacements_.end()) return false;
    found->second.closed = true;
    return true;
  }

  // Notes no more that `handle` was opened kReplacement. True when it was
  // kept open after its close() (its owner has let go of it).
  bool forget_replacement(HANDLE handle) {
    const auto node = replacements_.extract(handle);
    return !node.empty() && node.mapped().closed;
  }

  struct Replacement {
    std::string path;     // as opened
    bool closed = false;  // its owner closed it; kept open here
  };
  // The files opened kReplacement, until renamed into place or removed.
  std::map<HANDLE, Replacement> replacements_;
};

}  // namespace

Disk& host_disk() {
  static WindowsDisk disk;
  return disk;
}

const char kKeptFacts[] = "the attributes and access list";

}  // namespace vornakel::platform
