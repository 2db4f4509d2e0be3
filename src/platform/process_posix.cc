#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "platform/process.h"

namespace vornakel::platform {

bool prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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
