// A fixed set of environment variables, in place of the process's own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/environment.h"

namespace vornakel::testing {

class MapEnvironment final : public platform::Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> values)
      : values_(std::move(values)) {}
  void set(const std::string& name, const std::string& value) {
    values_[name] = value;
  }
  std::optional<std::string> get(std::string_view name) const override {
    // Matching is exact, letter case included; the key is copied because this map's comparator
    // takes only std::string.
    auto it = values_.find(std::string(name));
    // A variable set to an empty value is found and gives an empty string; only an absent name
    // gives nullopt.
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace vornakel::testing
