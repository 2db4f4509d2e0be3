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
  // A set but empty variable also gives 0; only the error code tells it
  // from one that is not set.
  ::SetLastError(ERROR_SUCCESS);
  DWORD length = ::GetEnvironmentVariableW(wide->c_str(), nullptr, 0);
  std::vector<wchar_t> buffer;
  // The value may change between the calls, so ask until it fits.
  for (int attempt = 0; length != 0; ++attempt) {
    // The value as the system holds it, in UTF-8 (a name of any script);
    // a lone surrogate stays one that no file call takes.
    if (length < buffer.size()) {
      return narrow_marking(std::wstring_view(buffer.data(), length));
    }
    if (attempt == 4) return std::nullopt;
    buffer.resize(length);
    length = ::GetEnvironmentVariableW(wide->c_str(), buffer.data(), length);
  }
  if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::string();
}

void set_process_variable(const std::string& name, const std::string& value,
                          bool unset) {
  // _wputenv_s changes the C runtime's copy, which its time functions read,
  // and the system's block, which GetEnvironmentVariableW reads. An empty
  // value removes the variable there.
  const std::optional<std::wstring> wide_name = widen(name);
  const std::optional<std::wstring> wide_value =
      widen(unset ? std::string() : value);
  if (!wide_name || wide_name->empty() || !wide_value) return;
  ::_wputenv_s(wide_name->c_str(), wide_value->c_str());
  if (name == "TZ") ::_tzset();
}

}  // namespace vornakel::platform
