#include "platform/wide_text_windows.h"

#include <errno.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <utility>

#include "common/text.h"

namespace vornakel::platform {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void append_utf16(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<wchar_t>(code));
    return;
  }
  code -= 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
}

// Appends `code` in UTF-8's form, a surrogate's code too: a first byte
// that marks how many follow, then six bits in each of those.
void append_utf8(std::string& out, char32_t code) {
  static constexpr std::array<char32_t, 4> kFirstMarks = {0x00, 0xC0, 0xE0,
                                                          0xF0};
  const std::size_t more = code < 0x80      ? 0
                           : code < 0x800   ? 1
                           : code < 0x10000 ? 2
                                            : 3;
  out.push_back(static_cast<char>(kFirstMarks[more] | (code >> (6 * more))));
  for (std::size_t i = 1; i <= more; ++i) {
    out.push_back(
        static_cast<char>(0x80 | ((code >> (6 * (more - i))) & 0x3F)));
  }
}

}  // namespace

std::optional<std::wstring> widen(std::string_view text) {
  if (!is_utf8(text)) return std::nullopt;
  return widen_for_display(text);
}

std::wstring widen_for_display(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    append_utf16(wide,
                 next_utf8_character(text, at).value_or(kReplacementCharacter));
  }
  return wide;
}

std::optional<std::string> narrow(std::wstring_view text) {
  // A surrogate without its pair is marked as no UTF-8 text.
  std::string bytes = narrow_marking(text);
  if (!is_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::string narrow_marking(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = static_cast<std::uint16_t>(text[i]);
    const char32_t next =
        i + 1 < text.size() ? static_cast<std::uint16_t>(text[i + 1]) : 0;
    if (code >= 0xD800 && code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    append_utf8(out, code);
  }
  return out;
}

int errno_of(unsigned long error) {
  // EBUSY: another program has the file open (or part of it locked) and
  // lets no one else in; no matter of permissions, and over once it lets
  // go. EPIPE: the reader of a pipe went away. ENOTDIR: a file where a
  // folder is needed.
  static constexpr std::pair<unsigned long, int> kErrnoOf[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},   {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},     {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},    {ERROR_WRITE_PROTECT, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY}, {ERROR_LOCK_VIOLATION, EBUSY},
      {ERROR_FILE_EXISTS, EEXIST},      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DISK_FULL, ENOSPC},        {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_BROKEN_PIPE, EPIPE},       {ERROR_NO_DATA, EPIPE},
      {ERROR_NOT_SAME_DEVICE, EXDEV},   {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_INVALID_FUNCTION, ENOSYS}, {ERROR_NOT_SUPPORTED, ENOSYS}};
  for (const auto& [system_error, errno_value] : kErrnoOf) {
    if (system_error == error) return errno_value;
  }
  return EIO;  // no closer match
}

Failure unrepresentable(const std::string& host_path) {
  Failure failure = Failure::described(
      host_path, "the name is not UTF-8 text, so no Windows file can have it");
  failure.error_number = EILSEQ;
  return failure;
}

std::wstring wide_host_path(const std::string& host_path) {
  // The system's calls end a path at a NUL, so a path that holds one would
  // reach another file than the one named: it names no file at all, nor
  // does one that no wide name can spell.
  if (host_path.find('\0') != std::string::npos) return std::wstring();
  std::wstring wide = widen(host_path).value_or(std::wstring());
  // The plain calls take up to MAX_PATH - 1 characters, and a folder must
  // leave room for an 8.3 name after it (248).
  if (wide.size() < 248 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const std::optional<std::wstring> full =
      wide_text_of([&wide](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
      });
  if (!full) return wide;
  const std::wstring& absolute = *full;
  if (absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;  // a device
  if (absolute.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + absolute.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + absolute;
}

}  // namespace vornakel::platform
