// rand_s is declared only when asked for before the first C header.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/replace_file.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

namespace {

// A fault the test hook asked for reads like a host error.
constexpr DWORD kInjectedError = ERROR_IO_DEVICE;

// The attributes a replaced file keeps; read-only is not among them, since
// the system refuses to replace a read-only file at all.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string reason(DWORD error) {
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

// What start() learns of the file to be replaced.
struct Target {
  std::string path;  // the file itself, behind any link
  DWORD attributes = 0;
};

// The path of the file that the open `handle` reaches, without the "\\?\"
// prefix where the plain form is short enough.
bool final_path_of(HANDLE handle, std::string& path) {
  const DWORD needed = ::GetFinalPathNameByHandleW(
      handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) return false;
  std::vector<wchar_t> buffer(needed);
  const DWORD n = ::GetFinalPathNameByHandleW(
      handle, buffer.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= needed) return false;
  std::wstring wide(buffer.data(), n);
  if (wide.size() < 248 + 4) {
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      wide = L"\\\\" + wide.substr(8);
    } else if (wide.rfind(L"\\\\?\\", 0) == 0) {
      wide = wide.substr(4);
    }
  }
  std::optional<std::string> spelled = narrow(wide);
  if (!spelled) return false;
  path = std::move(*spelled);
  return true;
}

// Finds the file behind `path` (following a link) and checks that it is a
// regular file. On failure `error` is the system's error code, or 0 when
// the entry is something other than a regular file.
bool inspect(const std::string& path, Target& target, DWORD& error) {
  const std::wstring wide = wide_host_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = ::GetLastError();
    return false;
  }
  const HANDLE handle = ::CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(handle, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  bool found = regular;
  error = 0;
  if (regular) {
    target.attributes = info.dwFileAttributes;
    target.path = path;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !final_path_of(handle, target.path)) {
      error = ::GetLastError();
      found = false;
    }
  }
  ::CloseHandle(handle);
  return found;
}

void split_path(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    dir.clear();
    name = path;
  } else {
    // The root keeps its separator ("C:\"), so the folder stays the root.
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    dir = path.substr(0, root ? slash + 1 : slash);
    name = path.substr(slash + 1);
  }
}

// `path` with its last name spelled as the folder holds it. The system
// finds a name in any letter case, and renaming over the file would give it
// the letter case the program asked with.
std::string with_name_as_on_disk(const std::string& path) {
  std::string dir;
  std::string name;
  split_path(path, dir, name);
  if (name.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(wide_host_path(path).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return path;
  ::FindClose(search);
  const std::optional<std::string> spelled = narrow(entry.cFileName);
  if (!spelled || spelled->empty()) return path;
  return host_join(dir, *spelled);
}

// 16 hex digits from the system's random source, so that no one can create
// the temporary file's name beforehand.
bool random_suffix(std::string& suffix) {
  static constexpr char kHex[] = "0123456789abcdef";
  suffix.clear();
  for (int half = 0; half < 2; ++half) {
    unsigned int value = 0;
    if (::rand_s(&value) != 0) return false;
    for (int shift = 28; shift >= 0; shift -= 4) {
      suffix.push_back(kHex[(value >> shift) & 0x0F]);
    }
  }
  return true;
}

}  // namespace

bool FileReplacement::start(const std::string& target_host_path) {
  abandon();
  error_.clear();

  if (replace_step_fails(ReplaceStep::kInspect)) {
    error_ =
        "cannot inspect " + target_host_path + ": " + reason(kInjectedError);
    return false;
  }
  Target target;
  DWORD error = 0;
  if (!inspect(target_host_path, target, error)) {
    error_ = error == 0
                 ? target_host_path + " is not a regular file"
                 : "cannot inspect " + target_host_path + ": " + reason(error);
    return false;
  }
  target_ = with_name_as_on_disk(target.path);

  std::string dir;
  std::string name;
  split_path(target_, dir, name);
  // A long name is cut so that the temporary name stays within the
  // system's limit for one name.
  std::string stem(1, '.');
  stem.append(name, 0, 64).push_back('.');

  // The name is random, so a clash means someone got there first; a few
  // fresh names are tried before giving up.
  HANDLE handle = INVALID_HANDLE_VALUE;
  error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 8 && handle == INVALID_HANDLE_VALUE;
       ++attempt) {
    if (replace_step_fails(ReplaceStep::kCreate)) {
      error = kInjectedError;
      break;
    }
    std::string suffix;
    if (!random_suffix(suffix)) {
      error = ERROR_GEN_FAILURE;
      break;
    }
    temp_ = host_join(dir, stem + suffix + ".tmp");
    handle = ::CreateFileW(wide_host_path(temp_).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    temp_.clear();
    error_ = "cannot create a temporary file in " +
             (dir.empty() ? std::string(".") : dir) + ": " + reason(error);
    return false;
  }
  file_ = File(reinterpret_cast<std::intptr_t>(handle));
  active_ = true;

  // The system's replace call gives the new file the old one's attributes
  // and security; these are set here as well for the plain rename that
  // stands in where the replace call is not supported.
  if (replace_step_fails(ReplaceStep::kSetMode)) {
    return fail("cannot set the attributes of " + temp_ + ": " +
                reason(kInjectedError));
  }
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = target.attributes & kKeptAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic,
                                    sizeof basic)) {
    return fail("cannot set the attributes of " + temp_ + ": " +
                reason(::GetLastError()));
  }
  return true;
}

std::string FileReplacement::host_reason(bool injected) {
  return reason(injected ? kInjectedError : ::GetLastError());
}

bool FileReplacement::rename_into_place() {
  const std::wstring wide_temp = wide_host_path(temp_);
  const std::wstring wide_target = wide_host_path(target_);
  if (!::ReplaceFileW(
          wide_target.c_str(), wide_temp.c_str(), nullptr,
          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
          nullptr, nullptr)) {
    const DWORD replace_error = ::GetLastError();
    // Some file systems (network shares among them) do not support the
    // replace call; a rename over the file is atomic there too.
    if (!::MoveFileExW(wide_temp.c_str(), wide_target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      if (replace_error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        // The replace call removed the file but could not put the new one
        // in its place: the temporary file is all there is, so it stays.
        error_ = "cannot rename " + temp_ + " to " + target_ + ": " +
                 reason(replace_error) + "; the new content is in " + temp_;
        active_ = false;
        temp_.clear();
        return false;
      }
      return fail("cannot rename " + temp_ + " to " + target_ + ": " +
                  reason(replace_error));
    }
  }
  active_ = false;
  temp_.clear();
  return true;
}

bool remove_host_file(const std::string& host_path) {
  return ::DeleteFileW(wide_host_path(host_path).c_str()) != 0;
}

}  // namespace vornakel::platform
