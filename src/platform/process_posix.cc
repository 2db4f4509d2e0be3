#include <unistd.h>

#include <vector>

#include "platform/process.h"

namespace vornakel::platform {

std::string own_program_path(const char* argv0) {
  // readlink does not say whether the buffer was large enough, so grow it
  // until the answer fits with room to spare.
  std::vector<char> buffer(256);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const ssize_t n =
        ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace vornakel::platform
