/*
 * Reads process variables through getenv, copying the name because a view may lack the terminating
 * NUL.
 */
#include <stdlib.h>

#include "platform/environment.h"

namespace vornakel::platform {

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  const char* value = ::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vornakel::platform
