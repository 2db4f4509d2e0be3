#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/wide_text_windows.h"
#include "testing/host_testing.h"

namespace vornakel::testing {

namespace {

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

std::optional<std::string> permission_bits_missing() {
  return "Windows files have no POSIX permission bits";
}

std::optional<std::string> open_files_replaceable_missing() {
  return "Windows replaces no file that a process has open";
}

std::optional<std::string> case_sensitive_names_missing() {
  return "the file system finds names in any letter case itself";
}

std::optional<std::string> zone_rules_missing() {
  return "TZ carries no daylight-saving rules for the Windows C runtime";
}

void set_process_variable(const std::string& name, const std::string& value,
                          bool unset) {
  // _wputenv_s changes the C runtime's copy, which its time functions read,
  // and the system's block, which GetEnvironmentVariableW reads. An empty
  // value removes the variable there.
  const std::optional<std::wstring> wide_name = platform::widen(name);
  const std::optional<std::wstring> wide_value =
      platform::widen(unset ? std::string() : value);
  if (!wide_name || wide_name->empty() || !wide_value) return;
  ::_wputenv_s(wide_name->c_str(), wide_value->c_str());
  if (name == "TZ") ::_tzset();
}

bool is_superuser() { return false; }

unsigned mode_of(const std::string& /*path*/) { return 0; }

void set_mode(const std::string& /*path*/, unsigned /*mode*/) {}

unsigned set_umask(unsigned /*mask*/) { return 0; }

// Locks of two handles conflict even within one process. The byte is the
// one a file's own lock takes (kLockByte in disk_windows.cc).
OtherLockHolder::OtherLockHolder(const std::string& path, bool create) {
  const HANDLE handle = ::CreateFileW(
      platform::wide_host_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  constexpr std::uint64_t kLockByte = (std::uint64_t{1} << 62) + 1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockByte & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(kLockByte >> 32);
  held_ =
      ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &at) != 0;
}

void OtherLockHolder::let_go() {
  if (handle_ != -1) ::CloseHandle(handle_of(handle_));
  handle_ = -1;
}

}  // namespace vornakel::testing
