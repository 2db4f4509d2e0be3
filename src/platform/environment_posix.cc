#include <stdlib.h>
#include <time.h>

#include "platform/environment.h"

namespace vornakel::platform {

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  const char* value = ::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_process_variable(const std::string& name, const std::string& value,
                          bool unset) {
  if (unset) {
    ::unsetenv(name.c_str());
  } else {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  if (name == "TZ") ::tzset();
}

}  // namespace vornakel::platform
