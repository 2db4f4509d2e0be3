#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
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

// --- Owner, group and the writers' lock ----------------------------------

// The group `gid` as the operator knows it: "bbs (gid 4242)", or the number
// alone where /etc/group has no name for it. The file is read as it is,
// not through the system's name services, which a program linked
// statically cannot load.
std::string group_text(gid_t gid) {
  std::string number = "gid " + std::to_string(gid);
  std::ifstream groups("/etc/group");
  std::string line;
  // name:password:gid:members
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second =
        first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos || first == 0) continue;
    const std::size_t third = line.find(':', second + 1);
    const std::string id = line.substr(
        second + 1, third == std::string::npos ? third : third - second - 1);
    if (id == std::to_string(gid)) {
      return line.substr(0, first) + " (" + number + ")";
    }
  }
  return number;
}

// True when the group bits of `mode` grant something that the bits for
// others do not: then a file that leaves its group takes that from the
// group's members.
bool group_has_own_access(std::uint32_t mode) {
  const std::uint32_t group = (mode >> 3) & 07;
  const std::uint32_t others = mode & 07;
  return (group & ~others) != 0;
}

// Gives the open lock file, which this user created (`created`) or found,
// the group and the mode that follow from `file`. Only a lock file of this
// user's own is changed. A change the host refuses is passed over: the
// lock works as well without it.
void give_lock_access(int fd, const struct stat& info, const Target& file,
                      bool created) {
  if (!created && info.st_uid != ::geteuid()) return;
  const auto mode = static_cast<mode_t>(writers_lock_mode(file.mode));
  // The group first: a change of group may clear set-id bits, and the mode
  // then decides what the group may do.
  if (info.st_gid != file.group) {
    if (::fchown(fd, static_cast<uid_t>(-1), file.group) != 0) {
      // Not a member of the file's group: the lock stays in this user's.
    }
  }
  if (created || (info.st_mode & 07777) != mode) {
    if (::fchmod(fd, mode) != 0) {
      // A file system without modes: nothing to narrow.
    }
  }
}

// Opens the existing lock file `path` for reading and writing where this
// user may, else for reading alone, which is enough for the lock.
int open_existing_lock(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDWR | flags);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(path.c_str(), O_RDONLY | flags);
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

Result<Done, MetadataFailure> copy_metadata(File& file, const Target& target) {
  // Owner and group first, since changing them may clear set-id bits. Only
  // a privileged user can give a file away; anyone else may still give it
  // a group of theirs, which keeps the file's group for a member of it.
  const int fd = fd_of(file);
  if (::fchown(fd, target.owner, target.group) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), target.group) != 0) {
    // The file stays in this user's group. That takes nothing from anyone
    // unless the old group had access of its own.
    const Error error = last_error();
    if (group_has_own_access(target.mode)) {
      return MetadataFailure{error, group_text(target.group)};
    }
  }
  if (::fchmod(fd, static_cast<mode_t>(target.mode)) != 0) {
    return MetadataFailure{last_error(), ""};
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

HostResult<File> open_lock(const std::string& path, const Target* file) {
  // Without blocking, so that a FIFO planted under the name cannot make the
  // open wait; read and write where allowed, since some network file
  // systems lock only what may be written. For a known file the new lock
  // file is the owner's alone until give_lock_access() has set its group,
  // so that no one outside that group can open it in between.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const mode_t create_mode = file != nullptr ? 0600 : 0660;
  int fd = -1;
  bool created = false;
  // The name may come and go between the two opens; a few rounds settle it.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    fd = open_existing_lock(path, kFlags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, create_mode);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return last_error();
  File opened(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode)) return error_number(EINVAL);
  if (file != nullptr) give_lock_access(fd, info, *file, created);
  return opened;
}

HostResult<Turn> try_lock(File& file) {
  // The open file's own lock (flock), not a lock on a range: nothing else
  // the process opens or closes can drop it.
  if (::flock(fd_of(file), LOCK_EX | LOCK_NB) == 0) return Turn::kTaken;
  if (errno == EWOULDBLOCK || errno == EINTR) return Turn::kHeldByAnother;
  return last_error();
}

void unlock(File& file) {
  file.unlock();
  file.close();
}

}  // namespace replace_host

}  // namespace vornakel::platform
