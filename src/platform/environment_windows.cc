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

}  // namespace vornakel::platform
