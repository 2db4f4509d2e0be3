#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <vector>

#include "platform/environment.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  const std::optional<std::wstring> wide = widen(name);
  if (!wide || wide->empty()) return std::nullopt;
  const std::wstring& wide_name = *wide;
  // A set but empty variable also gives 0; only the error code tells it
  // from one that is not set.
  ::SetLastError(ERROR_SUCCESS);
  DWORD needed = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The value may change between the calls, so ask until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<wchar_t> buffer(needed);
    const DWORD n =
        ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), needed);
    if (n == 0) {
      return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND
                 ? std::nullopt
                 : std::optional<std::string>(std::string());
    }
    // The value as the system holds it, in UTF-8 (a name of any script);
    // a lone surrogate stays one that no file call takes.
    if (n < needed) return narrow_marking(std::wstring_view(buffer.data(), n));
    needed = n;
  }
  return std::nullopt;
}

void set_process_variable(const std::string& name, const std::string& value,
                          bool unset) {
  // _wputenv_s changes the C runtime's copy, which its time functions read,
  // and the system's block, which GetEnvironmentVariableW reads. An empty
  // value removes the variable there.
  const std::optional<std::wstring> wide_name = widen(name);
  const std::optional<std::wstring> wide_value =
      unset ? std::optional<std::wstring>(std::wstring()) : widen(value);
  if (!wide_name || wide_name->empty() || !wide_value) return;
  ::_wputenv_s(wide_name->c_str(), wide_value->c_str());
  if (name == "TZ") ::_tzset();
}

}  // namespace vornakel::platform
