#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <vector>

#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

// Windows gives a console program its standard handles or none, and neither
// SIGPIPE nor SIGXFSZ exists there: a failed write is already an error.
bool prepare_process() { return true; }

namespace {

// The wide path of the running program file, or an empty text.
std::wstring module_path() {
  // GetModuleFileNameW cuts a long path to the buffer without saying so
  // except by filling it, so the buffer grows until the path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(),
                                         static_cast<DWORD>(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
  return std::wstring();
}

}  // namespace

std::optional<std::string> current_folder() {
  const std::optional<std::wstring> folder =
      wide_text_of([](wchar_t* buffer, DWORD size) {
        return ::GetCurrentDirectoryW(size, buffer);
      });
  if (!folder) return std::nullopt;
  return narrow_marking(*folder);
}

bool started_through_path(const char* /*argv0*/) { return false; }

std::vector<std::string> program_arguments(int argc, char** argv) {
  // The C runtime's argv is the command line in the ANSI code page, with
  // '?' for what that cannot spell; the system's own is UTF-16.
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) {  // no memory to split it: the runtime's words
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(narrow_marking(words[i]));
  }
  ::LocalFree(static_cast<HLOCAL>(words));
  return arguments;
}

std::string own_program_path(const char* argv0) {
  const std::wstring path = module_path();
  if (!path.empty()) {
    if (std::optional<std::string> spelled = narrow(path)) return *spelled;
    // A name that UTF-8 cannot spell (a lone surrogate): its 8.3 form,
    // whose names are plain ASCII, still reaches it.
    const std::optional<std::wstring> short_form =
        wide_text_of([&path](wchar_t* buffer, DWORD size) {
          return ::GetShortPathNameW(path.c_str(), buffer, size);
        });
    if (short_form) {
      if (std::optional<std::string> spelled = narrow(*short_form)) {
        return *spelled;
      }
    }
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace vornakel::platform
