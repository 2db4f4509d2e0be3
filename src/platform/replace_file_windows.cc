#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/replace_file.h"
#include "platform/replace_file_host.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

namespace replace_host {

namespace {

// File keeps its handle as an integer (see file_windows.cc).
HANDLE handle_of(const File& file) {
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      file.native_handle());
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
  const DWORD needed = ::GetFinalPathNameByHandleW(
      handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) return std::nullopt;
  std::vector<wchar_t> buffer(needed);
  const DWORD n = ::GetFinalPathNameByHandleW(
      handle, buffer.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= needed) return std::nullopt;
  std::wstring wide(buffer.data(), n);
  if (wide.size() < 248 + 4) {
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      wide = L"\\\\" + wide.substr(8);
    } else if (wide.rfind(L"\\\\?\\", 0) == 0) {
      wide = wide.substr(4);
    }
  }
  return narrow(wide);
}

// `path` with its last name spelled as the folder holds it. The system
// finds a name in any letter case, and renaming over the file would give it
// the letter case the program asked with.
std::string with_name_as_on_disk(const std::string& path) {
  const PathParts parts = split(path);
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
Error copy_access_list(const std::string& path, HANDLE handle) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = wide_host_path(path);
  Error error = ::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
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

}  // namespace

Error last_error() { return ::GetLastError(); }

Error injected_error() { return ERROR_IO_DEVICE; }

std::string reason(Error error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message =
      length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a full stop and a line break.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' ||
          message.back() == L'.' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "system error " + std::to_string(error);
  return narrow_replacing(message);
}

const char kKeptMetadata[] = "the attributes and access list";

// The file's handle for reading its attributes, or INVALID_HANDLE_VALUE.
HANDLE open_attributes(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

HostResult<std::string> resolve(const std::string& path) {
  // A name that is no link is the file, even at a moment when another
  // writer's replace call has it away. It is spelled as on disk, so that
  // the names made from it (the lock file's, the temporary file's) are too.
  const std::wstring wide = wide_host_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return with_name_as_on_disk(path);
  }
  const HANDLE handle = open_attributes(wide);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  std::optional<std::string> found = final_path_of(handle);
  const Error error = found ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);
  if (!found) return error;
  return std::move(*found);
}

HostStatus may_write(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide_host_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return Done{};
  }
  return Error{ERROR_ACCESS_DENIED};
}

HostResult<Inspection> inspect(const std::string& path) {
  const HANDLE handle = open_attributes(wide_host_path(path));
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  Inspection inspection;
  inspection.regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(handle, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  ::CloseHandle(handle);
  if (inspection.regular) {
    inspection.target.mode = info.dwFileAttributes;
    inspection.target.path = with_name_as_on_disk(path);
  }
  return inspection;
}

PathParts split(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return {"", path};
  // The root keeps its separator ("C:\"), so the folder stays the root.
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

// rand_s tells no error of the system's.
Error random_source_error() { return ERROR_GEN_FAILURE; }

Result<File, CreateFailure> create_temp(const std::string& path) {
  // The right to delete lets the handle mark the file for removal; the
  // rights to read and change its access list let it take the target's.
  const HANDLE handle = ::CreateFileW(
      wide_host_path(path).c_str(),
      GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ,
      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const Error error = ::GetLastError();
    return CreateFailure{
        error, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
  }
  File file(reinterpret_cast<std::intptr_t>(handle));
  // A file system that cannot mark it keeps it when the program is stopped,
  // as a crash would.
  set_removed_on_close(handle, true);
  return file;
}

Result<Done, MetadataFailure> copy_metadata(File& file, const Target& target) {
  // The rename that puts the new file in place takes nothing over from the
  // old one, so the new one gets its attributes and its access list here.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = target.mode & kKeptAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle_of(file), FileBasicInfo, &basic,
                                    sizeof basic)) {
    return MetadataFailure{::GetLastError(), ""};
  }
  if (const Error error = copy_access_list(target.path, handle_of(file));
      error != ERROR_SUCCESS) {
    return MetadataFailure{error, ""};
  }
  return Done{};
}

HostStatus close_temp(File& file) {
  const HANDLE handle = handle_of(file);
  if (!set_removed_on_close(handle, false)) {
    // Where the mark could not be set it need not be cleared; where it is
    // still set, closing would remove the new content.
    const Error error = ::GetLastError();
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                        sizeof standard) ||
        standard.DeletePending) {
      return error;
    }
  }
  if (!file.close()) return ::GetLastError();
  return Done{};
}

Result<Done, RenameFailure> rename_over(const std::string& temp,
                                        const std::string& target) {
  // One rename over the name, never ReplaceFile: that one moves the old
  // file aside first, and readers in between (or a crash) find no file.
  if (::MoveFileExW(wide_host_path(temp).c_str(),
                    wide_host_path(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Done{};
  }
  const Error error = ::GetLastError();
  RenameFailure failure{error};
  // A process that opened the file without letting it be deleted keeps it
  // from being replaced until it closes it; Wine refuses while any process
  // has it open, and tells either word.
  failure.busy =
      error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
  return failure;
}

void remove_temp(File& file, const std::string& path) {
  file.close();
  ::DeleteFileW(wide_host_path(path).c_str());
}

HostResult<File> open_lock(const std::string& path, const Target* /*file*/) {
  // Open to all, as the profile itself is: only the lock below is
  // exclusive. A link under the name is not followed. Reading alone is
  // enough for the lock, where another user's lock file allows no more.
  const std::wstring wide = wide_host_path(path);
  auto open = [&wide](DWORD access) {
    return ::CreateFileW(wide.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  };
  HANDLE handle = open(GENERIC_READ | GENERIC_WRITE);
  if (handle == INVALID_HANDLE_VALUE &&
      ::GetLastError() == ERROR_ACCESS_DENIED) {
    handle = open(GENERIC_READ);
  }
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  File opened(reinterpret_cast<std::intptr_t>(handle));
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return Error{ERROR_INVALID_FUNCTION};
  }
  return opened;
}

HostResult<Turn> try_lock(File& file) {
  // The first byte, held until unlock(); the file may stay empty, since a
  // lock may lie past its end.
  OVERLAPPED first{};
  if (::LockFileEx(handle_of(file),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &first)) {
    return Turn::kTaken;
  }
  const Error error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return Turn::kHeldByAnother;
  return error;
}

void unlock(File& file) {
  OVERLAPPED first{};
  ::UnlockFileEx(handle_of(file), 0, 1, 0, &first);
  file.close();
}

}  // namespace replace_host

}  // namespace vornakel::platform
