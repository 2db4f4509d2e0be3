// Host paths as text: joining, splitting and telling an absolute one. Pure
// functions that ask the host nothing; each host spells its paths in
// host_path_posix.cc or host_path_windows.cc.
#pragma once

#include <string>
#include <string_view>

namespace vornakel::platform {

// True when `host_path` names the same entry from any current directory
// ("/srv/bbs" here; "C:\BBS", or a share "\\server\share", on Windows).
bool is_absolute_host_path(std::string_view host_path);

// `dir` and `name` joined with the host's separator; an empty `dir` stands
// for the current directory and gives `name` alone.
std::string host_join(const std::string& dir, const std::string& name);

// The name after the last '/' or '\' of `path`, all of it for a bare name
// (npos + 1 is 0): a host path of either system, or a DOS one, is cut
// alike.
inline std::string_view last_path_name(std::string_view path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// A host path cut at its last separator.
struct HostPathParts {
  std::string dir;  // empty for the current folder; a root keeps its separator
  std::string name;
};
HostPathParts split_host_path(const std::string& host_path);

}  // namespace vornakel::platform
