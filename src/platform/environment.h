// Environment variables, read through an interface so a run can be given a
// fixed environment.
#pragma once

#include <map>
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

// A fixed set of variables, for tests and tools.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> values)
      : values_(std::move(values)) {}
  void set(const std::string& name, const std::string& value) {
    values_[name] = value;
  }
  std::optional<std::string> get(std::string_view name) const override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace vornakel::platform
