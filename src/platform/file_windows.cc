// rand_s is declared only when asked for before the first C header; the
// name is the C runtime's own.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier)
#include <errno.h>
#include <stdlib.h>
#include <windows.h>

#include <string_view>

#include "platform/file.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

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
  const HANDLE handle = ::CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
