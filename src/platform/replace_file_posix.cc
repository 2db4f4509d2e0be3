#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "platform/replace_file.h"
#include "platform/replace_file_host.h"

namespace vornakel::platform {

namespace replace_host {

namespace {

int fd_of(const File& file) { return static_cast<int>(file.native_handle()); }

Error error_number(int error) { return static_cast<Error>(error); }

// --- Removing the temporary file when a signal ends the program ----------

// The signals a shell or a terminal sends to stop a program.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kStopSignalCount =
    sizeof kStopSignals / sizeof kStopSignals[0];

// The temporary file to remove, set while one exists. The handler may run
// at any moment, so the path lives in memory of its own, set aside before
// any signal can need it, and is changed only while the signals wait.
char g_stopped_temp[PATH_MAX];
volatile sig_atomic_t g_stopped_temp_set = 0;
struct sigaction g_previous[kStopSignalCount];
bool g_installed[kStopSignalCount];

extern "C" void remove_temp_and_stop(int signal_number) {
  // Only async-signal-safe calls: unlink, sigaction, raise.
  if (g_stopped_temp_set != 0) ::unlink(g_stopped_temp);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  // Delivered with its default action once the handler returns, so the
  // program ends as that signal ends it, for the shell to see.
  ::raise(signal_number);
}

// Holds the stop signals back for as long as it lives.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t held;
    ::sigemptyset(&held);
    for (const int signal_number : kStopSignals) {
      ::sigaddset(&held, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~StopSignalsHeld() {
    // What failed before must still be what the caller reads.
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    errno = error;
  }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Requires the stop signals held. A signal the program ignores (a job
// started with nohup) stays ignored, and one that has a handler of its own
// keeps it.
void watch_for_stop(const std::string& temp) {
  if (g_stopped_temp_set != 0 || temp.size() >= sizeof g_stopped_temp) return;
  std::memcpy(g_stopped_temp, temp.c_str(), temp.size() + 1);
  g_stopped_temp_set = 1;
  struct sigaction handler {};
  handler.sa_handler = remove_temp_and_stop;
  ::sigemptyset(&handler.sa_mask);
  for (const int signal_number : kStopSignals) {
    ::sigaddset(&handler.sa_mask, signal_number);
  }
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    g_installed[i] = false;
    if (::sigaction(kStopSignals[i], nullptr, &g_previous[i]) != 0 ||
        g_previous[i].sa_handler != SIG_DFL) {
      continue;
    }
    g_installed[i] = ::sigaction(kStopSignals[i], &handler, nullptr) == 0;
  }
}

// Requires the stop signals held.
void stop_watching(const std::string& temp) {
  if (g_stopped_temp_set == 0 || temp != g_stopped_temp) return;
  g_stopped_temp_set = 0;
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    if (g_installed[i]) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

// --- The file itself ------------------------------------------------------

// Makes a rename durable. A failure here changes nothing about the
// outcome: the file already holds the new content.
void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Error last_error() { return error_number(errno); }

Error injected_error() { return error_number(EIO); }

std::string reason(Error error) {
  return std::generic_category().message(static_cast<int>(error));
}

const char kKeptMetadata[] = "the mode";

HostResult<std::string> resolve(const std::string& path) {
  // The path itself, or for a symbolic link the real path of the file
  // behind it.
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) != 0) return last_error();
  if (!S_ISLNK(link_info.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return last_error();
  std::string file(real);
  ::free(real);
  return file;
}

HostStatus may_write(const std::string& path) {
  // The effective ids decide, as they would for opening the file to write.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ||
      errno == ENOENT) {
    return Done{};
  }
  return last_error();
}

HostResult<Inspection> inspect(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_error();
  Inspection inspection;
  inspection.regular = S_ISREG(info.st_mode);
  if (inspection.regular) {
    inspection.target.path = path;
    inspection.target.mode = info.st_mode & 07777;
    inspection.target.owner = info.st_uid;
    inspection.target.group = info.st_gid;
  }
  return inspection;
}

PathParts split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

Error random_source_error() { return last_error(); }

Result<File, CreateFailure> create_temp(const std::string& path) {
  // Created and noted for removal in one step as far as the stop signals
  // can tell, so none of them can leave it behind unnoted.
  const StopSignalsHeld held;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
             S_IRUSR | S_IWUSR);
  if (fd < 0) {
    const Error error = last_error();
    return CreateFailure{error, error == EEXIST};
  }
  File file(fd);
  watch_for_stop(path);
  return file;
}

HostStatus copy_metadata(File& file, const Target& target) {
  // Owner and group first, since changing them may clear set-id bits. Only
  // a privileged user can give a file away; for everyone else the file
  // simply becomes theirs, as any rewritten file would.
  if (::fchown(fd_of(file), target.owner, target.group) != 0) {
    // Not an error: see above.
  }
  if (::fchmod(fd_of(file), static_cast<mode_t>(target.mode)) != 0) {
    return last_error();
  }
  return Done{};
}

HostStatus close_temp(File& file) {
  if (!file.close()) return last_error();
  return Done{};
}

Result<Done, RenameFailure> rename_over(const std::string& temp,
                                        const std::string& target) {
  {
    const StopSignalsHeld held;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      return RenameFailure{last_error()};
    }
    stop_watching(temp);
  }
  sync_directory(split(target).dir);
  return Done{};
}

void remove_temp(File& file, const std::string& path) {
  const StopSignalsHeld held;
  file.close();
  ::unlink(path.c_str());
  stop_watching(path);
}

HostResult<File> lock(const std::string& path) {
  // Without blocking, so that a FIFO planted under the name cannot make the
  // open wait; read and write where allowed, since some network file
  // systems lock only what may be written, else read alone, which is
  // enough here.
  constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | kFlags, 0644);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return last_error();
  File opened(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode)) return error_number(EINVAL);
  // The open file's own lock (flock), not a lock on a range: nothing else
  // the process opens or closes can drop it.
  if (!opened.lock()) return last_error();
  return opened;
}

void unlock(File& file) {
  file.unlock();
  file.close();
}

}  // namespace replace_host

}  // namespace vornakel::platform
