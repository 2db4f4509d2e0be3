// Environment variables, read through an interface so a run can be given a
// fixed environment (testing/map_environment.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornakel::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nullopt when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The process's own environment.
class SystemEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

}  // namespace vornakel::platform
