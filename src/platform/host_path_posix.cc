// POSIX host paths: "/" separates names and starts an absolute path.
#include "platform/host_path.h"

namespace vornakel::platform {

// Works on the text alone, so "..", links and doubled slashes are neither resolved nor tidied.
bool is_absolute_host_path(std::string_view host_path) {
  return !host_path.empty() && host_path.front() == '/';
}

std::string host_join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

HostPathParts split_host_path(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {"", host_path};
  // A slash at index 0 stays: "/a" gives "/" and "a", since an empty dir would mean the current
  // folder.
  return {host_path.substr(0, slash == 0 ? 1 : slash),
          host_path.substr(slash + 1)};
}

}  // namespace vornakel::platform
