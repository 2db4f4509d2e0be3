#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/process.h"

namespace vornakel::platform {

bool prepare_process() {
  constexpr std::size_t kStandardDescriptors = 3;
  // Which of descriptors 0, 1 and 2 are closed. One poll asks for all three:
  // it marks a closed descriptor POLLNVAL and, with no events asked for and
  // no wait, changes nothing. Should poll fail, each is asked on its own.
  std::array<struct pollfd, kStandardDescriptors> polled{
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
  std::array<bool, kStandardDescriptors> closed{};
  const bool asked = ::poll(polled.data(), polled.size(), 0) >= 0;
  for (std::size_t fd = 0; fd < kStandardDescriptors; ++fd) {
    closed[fd] = asked
                     ? (polled[fd].revents & POLLNVAL) != 0
                     : ::fcntl(polled[fd].fd, F_GETFD) == -1 && errno == EBADF;
  }
  for (std::size_t i = 0; i < kStandardDescriptors; ++i) {
    if (!closed[i]) continue;
    const int fd = static_cast<int>(i);
    if (fd == STDOUT_FILENO) note_standard_output_closed();
    // The lowest free descriptor is `fd` itself, since those below it are
    // open by now.
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd < 0) return false;
    if (null_fd != fd) {
      const bool moved = ::dup2(null_fd, fd) == fd;
      ::close(null_fd);
      if (!moved) return false;
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  return ::sigaction(SIGPIPE, &ignore, nullptr) == 0 &&
         ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

namespace {

// The real path of the running file, if the system tells it.
std::optional<std::string> running_file_path() {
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
  return std::nullopt;
}

// The path the system ran the program by, as its starter handed it over
// (a shell: the PATH entry where it found the name, joined with the name);
// empty when the system does not tell.
std::string_view name_just_run() {
  // The system gives the name's address as a number.
  const unsigned long address = ::getauxval(AT_EXECFN);
  const auto* name = reinterpret_cast<const char*>(address);  // NOLINT
  return name != nullptr ? std::string_view(name) : std::string_view();
}

// For a program started by its bare name `name`: the path it was found at,
// as the shell found it (a link there not resolved), so that a start by
// name and a start by that path agree; nothing when the system ran a file
// of another name (a starter that sets the name itself).
std::optional<std::string> path_found_for(std::string_view name) {
  const std::string_view run_path = name_just_run();
  // Without a '/', slash + 1 wraps to 0: the whole of run_path is its name.
  const std::size_t slash = run_path.rfind('/');
  if (run_path.substr(slash + 1) != name) return std::nullopt;
  // Run from the current folder without a separator.
  if (slash == std::string_view::npos) return "./" + std::string(run_path);
  return std::string(run_path);
}

// `start_path` with its folder made absolute, the last name kept as given,
// so that a link to the program stands for its own folder. A folder given
// without "." or ".." names is used as it is (a relative one below the
// current folder), since each name resolved costs the host a call; "./" is
// dropped; a folder with ".." in it is resolved, links included. Nothing
// when the path names no folder or the folder cannot be resolved.
std::optional<std::string> started_path(std::string_view start_path) {
  const std::size_t last = start_path.rfind('/');
  if (last == std::string_view::npos || last + 1 == start_path.size()) {
    return std::nullopt;
  }
  std::string folder;
  if (start_path[0] != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::nullopt;
    folder = cwd.data();
  }
  bool needs_resolving = false;
  // The names of the folder, each ended by a '/', the last one at `last`.
  for (std::size_t at = 0, end = 0; at < last; at = end + 1) {
    end = start_path.find('/', at);
    const std::string_view name = start_path.substr(at, end - at);
    if (name.empty() || name == ".") continue;
    if (name == "..") needs_resolving = true;
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    folder.append(name);
  }
  if (folder.empty()) folder.push_back('/');  // the root
  if (needs_resolving) {
    std::optional<std::string> resolved = host_disk().real_path(folder);
    if (!resolved) return std::nullopt;
    folder = std::move(*resolved);
  } else if (start_path != name_just_run() &&
             ::access(folder.c_str(), F_OK) != 0) {
    // The folder is asked for only when `start_path` is not the very name
    // the system ran the program by (its starter may give any other name
    // instead): the system has just found the file there, so its folder
    // exists.
    return std::nullopt;
  }
  if (folder.back() != '/') folder.push_back('/');
  folder.append(start_path.substr(last + 1));
  return folder;
}

}  // namespace

std::optional<std::string> current_folder() {
  // getcwd fails with ERANGE while the buffer is too small.
  std::vector<char> buffer(4096);
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      return std::string(buffer.data());
    }
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool started_through_path(const char* argv0) {
  return argv0 != nullptr && argv0[0] != '\0' &&
         std::string_view(argv0).find('/') == std::string_view::npos;
}

std::string own_program_path(const char* argv0) {
  if (started_through_path(argv0)) {
    if (std::optional<std::string> found = path_found_for(argv0)) {
      if (std::optional<std::string> path = started_path(*found)) return *path;
    }
  } else if (argv0 != nullptr) {
    if (std::optional<std::string> path = started_path(argv0)) return *path;
  }
  if (std::optional<std::string> path = running_file_path()) return *path;
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace vornakel::platform
