// Windows host paths: "\" or "/" separates names; an absolute path starts
// with a drive and a separator ("C:\") or names a share ("\\server\share").
#include "platform/host_path.h"

namespace vornakel::platform {

bool is_absolute_host_path(std::string_view host_path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  return (host_path.size() >= 2 && separator(host_path[0]) &&
          separator(host_path[1])) ||  // \\server\share
         (host_path.size() >= 3 && host_path[1] == ':' &&
          separator(host_path[2]));
}

std::string host_join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

HostPathParts split_host_path(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of("\\/");
  if (slash == std::string::npos) return {"", host_path};
  // The root keeps its separator ("C:\"), so the folder stays the root.
  const bool root = slash == 0 || (slash == 2 && host_path[1] == ':');
  return {host_path.substr(0, root ? slash + 1 : slash),
          host_path.substr(slash + 1)};
}

}  // namespace vornakel::platform
