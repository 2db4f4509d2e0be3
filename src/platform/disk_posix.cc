// The POSIX host's Disk: open(2), read(2), write(2), fsync(2), rename(2),
// linkat(2) (for files made without a name, O_TMPFILE), flock(2), the
// extended attributes, and for the calls that look at names stat(2),
// opendir(3) and realpath(3).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/host_path.h"
#include "platform/replace_file.h"

namespace vornakel::platform {

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The host cuts a path at a NUL byte, so a path that holds one would reach
// another file than the one named: it names no file at all.
bool names_no_file(const std::string& host_path) {
  return host_path.find('\0') != std::string::npos;
}

// --- Waiting out a lease -------------------------------------------------

// Another program's lease on a file (F_SETLEASE: a file server's, an
// indexer's) makes an open that conflicts with it fail at once, since the
// opens here do not block, while the system asks the holder to give it up,
// which it does within moments. Such an open is tried again; the program
// waits for leases at most this long in all its life, so that a holder that
// keeps its lease costs a run a fraction of a second, not its BBS.
constexpr std::int64_t kLeaseWaitNs = std::int64_t{200} * 1000 * 1000;
std::int64_t g_lease_wait_left_ns = kLeaseWaitNs;

// open(2), tried again while a lease holds the file, as long as the wait
// for leases has time left.
int open_past_lease(const char* path, int flags) {
  int fd = ::open(path, flags);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  const std::int64_t began = monotonic_nanoseconds();
  while (monotonic_nanoseconds() - began < g_lease_wait_left_ns) {
    pause_milliseconds(1);
    fd = ::open(path, flags);
    if (fd >= 0 || errno != EWOULDBLOCK) {
      const int error = errno;
      g_lease_wait_left_ns -=
          std::min(g_lease_wait_left_ns, monotonic_nanoseconds() - began);
      errno = error;
      return fd;
    }
  }
  g_lease_wait_left_ns = 0;
  errno = EWOULDBLOCK;
  return -1;
}

// A failure told in words, `what` of `host_path`, for the host's `error`.
Failure described_error(const std::string& host_path, std::string what,
                        int error) {
  Failure failure = Failure::described(host_path, std::move(what));
  failure.error_number = error;
  return failure;
}

Failure last_failure(const std::string& host_path = std::string()) {
  return Failure::host(host_path, errno);
}

// Done when a host call gave 0, else its failure (errno) with `host_path`.
Status status_of(int result, const std::string& host_path = std::string()) {
  if (result != 0) return last_failure(host_path);
  return Done{};
}

// The failure of an open of `host_path` that failed with errno, in words
// of its own for one that a lease held up for the whole wait.
Failure open_failure(const std::string& host_path) {
  if (errno != EWOULDBLOCK) return last_failure(host_path);
  return described_error(host_path,
                         "another program holds a lease on the file and did "
                         "not give it up within 0.2 s",
                         EWOULDBLOCK);
}

using Accept = bool (*)(const struct stat& info);

// The refusal of the entry `host_path`, as `info` tells what it is, where a
// regular file is needed.
Failure refusal(const std::string& host_path, const struct stat& info) {
  return Failure::host(host_path, S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
}

bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

// The null device is told by its device number, so that a link to it
// (the usual VORNAKEL.LOG -> /dev/null) counts, and a device node of
// another name that is the null device counts too.
bool is_null_device(const struct stat& info) {
  struct stat null_device {};
  return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(null_device.st_mode) && info.st_rdev == null_device.st_rdev;
}

bool is_appendable(const struct stat& info) {
  return S_ISREG(info.st_mode) || is_null_device(info);
}

// Opens `host_path` only when `accept` likes what it is, asked before the
// open (so a device that is refused is never opened, and its modem lines
// never rise) and again on the open descriptor (the name may have been
// swapped in between). Opens without blocking, since a FIFO without a
// writer would wait forever, and never as a controlling terminal; blocking
// I/O is restored for what is kept.
Result<File> open_checked(const std::string& host_path, int flags,
                          Accept accept) {
  if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
  struct stat info {};
  if (::stat(host_path.c_str(), &info) != 0) return last_failure(host_path);
  if (!accept(info)) return refusal(host_path, info);
  const int fd = open_past_lease(host_path.c_str(),
                                 flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return open_failure(host_path);
  File file(&host_disk(), fd);
  if (::fstat(fd, &info) != 0) return last_failure(host_path);
  if (!accept(info)) return refusal(host_path, info);
  // O_NONBLOCK changes nothing for a regular file; only a device or a FIFO
  // needs blocking I/O back.
  if (S_ISREG(info.st_mode)) {
    return File(&host_disk(), file.release(),
                static_cast<std::uint64_t>(info.st_size));
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    return last_failure(host_path);
  }
  return file;
}

// --- Removing the temporary file when a signal ends the program ----------

// The signals a shell or a terminal sends to stop a program.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kStopSignalCount = std::size(kStopSignals);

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

sigset_t stop_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal_number : kStopSignals) ::sigaddset(&set, signal_number);
  return set;
}

// Holds the stop signals back for as long as it lives.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    const sigset_t held = stop_signal_set();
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
  handler.sa_mask = stop_signal_set();
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    g_installed[i] =
        ::sigaction(kStopSignals[i], nullptr, &g_previous[i]) == 0 &&
        g_previous[i].sa_handler == SIG_DFL &&
        ::sigaction(kStopSignals[i], &handler, nullptr) == 0;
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

// --- Extended attributes --------------------------------------------------

// The access list that POSIX file systems keep beside the mode.
constexpr char kAccessList[] = "system.posix_acl_access";

// True for an attribute that a file must keep to be replaced: its access
// list, which grants access to users and groups beyond the mode, and the
// attributes of users (user.*), which any writer may set. The others belong
// to the system and its security modules (security.*, trusted.*), which
// give a new file their own or keep them for the privileged.
bool must_keep(std::string_view name) {
  return name == kAccessList || name.starts_with("user.");
}

// Calls `get` (a listxattr or getxattr on `source`) with a buffer that grows
// until the answer fits; the answer, or nullopt with errno set.
template <typename Get>
std::optional<std::string> whole_answer(Get get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string answer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(answer.data(), answer.size());
    if (got >= 0) {
      answer.resize(static_cast<std::size_t>(got));
      return answer;
    }
    if (errno != ERANGE) return std::nullopt;  // else it grew meanwhile
  }
  errno = ERANGE;
  return std::nullopt;
}

// Gives the open file `fd` the extended attributes of the file `source`:
// all that must_keep() names, or a failure that says which could not be
// kept; the others where this user may set them.
Status copy_attributes(const std::string& source, int fd) {
  const std::optional<std::string> names =
      whole_answer([&](char* buffer, std::size_t size) {
        return ::listxattr(source.c_str(), buffer, size);
      });
  if (!names) {
    // A file system without extended attributes has none to keep.
    const int error = errno;
    if (error == ENOTSUP) return Done{};
    return described_error(source, "its extended attributes", error);
  }
  for (std::size_t at = 0; at < names->size();) {
    const std::string name(names->c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    const std::optional<std::string> value =
        whole_answer([&](char* buffer, std::size_t size) {
          return ::getxattr(source.c_str(), name.c_str(), buffer, size);
        });
    const bool set = value && ::fsetxattr(fd, name.c_str(), value->data(),
                                          value->size(), 0) == 0;
    const int error = errno;
    if (set || !must_keep(name)) continue;
    return described_error(source,
                           name == kAccessList
                               ? std::string("its access list (") + name +
                                     "), whose users and groups would lose "
                                     "their access"
                               : "its extended attribute " + name,
                           error);
  }
  return Done{};
}

// --- Owner, group and the writers' lock ----------------------------------

// The group `gid` as the operator knows it: "bbs (gid 4242)", or the number
// alone where /etc/group has no name for it. The file is read as it is,
// not through the system's name services, which a program linked
// statically cannot load.
std::string group_text(gid_t gid) {
  const std::string id = std::to_string(gid);
  std::ifstream groups("/etc/group");
  std::string line;
  // name:password:gid:members. In a line without ':', first + 1 wraps to 0
  // and no second one is found either.
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string::npos || first == 0) continue;
    const std::size_t third = line.find(':', second + 1);
    if (line.substr(second + 1, third - second - 1) == id) {
      return line.substr(0, first) + " (gid " + id + ")";
    }
  }
  return "gid " + id;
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
void give_lock_access(int fd, const struct stat& info, const FileFacts& file,
                      bool created) {
  if (!created && info.st_uid != ::geteuid()) return;
  const auto mode = static_cast<mode_t>(writers_lock_mode(file.mode));
  // The group first: a change of group may clear set-id bits, and the mode
  // then decides what the group may do.
  if (info.st_gid != file.group &&
      ::fchown(fd, static_cast<uid_t>(-1), file.group) != 0) {
    // Not a member of the file's group: the lock stays in this user's.
  }
  if ((created || (info.st_mode & 07777) != mode) && ::fchmod(fd, mode) != 0) {
    // A file system without modes: nothing to narrow.
  }
}

// Why a lock file under a link is refused, left as it is.
constexpr char kLinkedLock[] =
    "it is a symbolic link, which a lock file never is: remove it, and the "
    "next writer makes a lock file of its own";
constexpr char kHardLinkedLock[] =
    "it is a hard link (one of several names of a file), which may be any "
    "other file: remove it, and the next writer makes a lock file of its "
    "own";

// Opens the existing lock file `path` for reading and writing where this
// user may, else for reading alone, which is enough for the lock.
int open_existing_lock(const std::string& path, int flags) {
  const int fd = open_past_lease(path.c_str(), O_RDWR | flags);
  if (fd >= 0 || errno != EACCES) return fd;
  return open_past_lease(path.c_str(), O_RDONLY | flags);
}

Result<File> open_for_append(const std::string& host_path) {
  // A regular file is opened for reading too, so that its last byte can be
  // read back through the same descriptor; a user who may only append gets
  // a descriptor that only appends.
  Result<File> file = open_checked(host_path, O_RDWR | O_APPEND, is_regular);
  if (file || (file.failure().error_number != ENODEV &&
               file.failure().error_number != EACCES)) {
    return file;
  }
  return open_checked(host_path, O_WRONLY | O_APPEND, is_appendable);
}

// Creates the file `host_path` for writing, with `flags` besides, where no
// entry has the name. A `replacement` is created and noted for removal in
// one step as far as the stop signals can tell, so none of them can leave
// it behind unnoted.
Result<File> create_new(const std::string& host_path, int flags, mode_t mode,
                        bool replacement) {
  if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
  std::optional<StopSignalsHeld> held;
  if (replacement) held.emplace();
  const int fd = ::open(host_path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | flags, mode);
  if (fd < 0) return last_failure(host_path);
  if (replacement) watch_for_stop(host_path);
  return File(&host_disk(), fd, 0);
}

// Makes a file without a name in the folder of `host_path` (O_TMPFILE),
// readable and writable through its descriptor, of `mode` as the umask
// leaves it; appending when `append`. EOPNOTSUPP where the kernel or the
// folder's file system cannot (older kernels take O_TMPFILE for
// O_DIRECTORY and say EISDIR).
Result<File> create_unnamed(const std::string& host_path, mode_t mode,
                            bool append) {
  if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
  std::string folder = split_host_path(host_path).dir;
  if (folder.empty()) folder = ".";
  const int fd =
      ::open(folder.c_str(),
             O_TMPFILE | O_RDWR | O_CLOEXEC | (append ? O_APPEND : 0), mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    return Failure::host(host_path, EOPNOTSUPP);
  }
  if (fd < 0) return last_failure(folder);
  return File(&host_disk(), fd, 0);
}

// Gives the unnamed file `fd` the name `host_path`. Without the privilege
// that names a descriptor itself (AT_EMPTY_PATH), the name is given to
// what /proc shows for it.
bool link_unnamed(int fd, const std::string& host_path) {
  if (::linkat(fd, "", AT_FDCWD, host_path.c_str(), AT_EMPTY_PATH) == 0) {
    return true;
  }
  if (errno != ENOENT && errno != EPERM) return false;
  const std::string shown = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, shown.c_str(), AT_FDCWD, host_path.c_str(),
                  AT_SYMLINK_FOLLOW) == 0;
}

class PosixDisk final : public Disk {
 public:
  Result<std::vector<std::string>> list(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    DIR* dir = ::opendir(host_path.c_str());
    if (dir == nullptr) return last_failure(host_path);
    std::vector<std::string> names;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  Result<EntryKind> kind(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    struct stat info {};
    if (::lstat(host_path.c_str(), &info) != 0) return last_failure(host_path);
    // Only a link needs the second look, at what it names.
    if (S_ISLNK(info.st_mode) && ::stat(host_path.c_str(), &info) != 0) {
      return errno == ENOENT ? EntryKind::kDanglingLink : EntryKind::kOther;
    }
    if (S_ISREG(info.st_mode)) return EntryKind::kRegular;
    if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
    if (S_ISFIFO(info.st_mode)) return EntryKind::kFifo;
    if (S_ISSOCK(info.st_mode)) return EntryKind::kSocket;
    if (S_ISCHR(info.st_mode)) return EntryKind::kCharacterDevice;
    if (S_ISBLK(info.st_mode)) return EntryKind::kBlockDevice;
    return EntryKind::kOther;
  }

  std::optional<std::string> real_path(const std::string& host_path) override {
    if (names_no_file(host_path)) return std::nullopt;
    const std::unique_ptr<char, decltype(&::free)> real(
        ::realpath(host_path.c_str(), nullptr), &::free);
    if (real == nullptr) return std::nullopt;
    return std::string(real.get());
  }

  Result<std::string> resolve(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    struct stat info {};
    if (::lstat(host_path.c_str(), &info) != 0) return last_failure(host_path);
    if (!S_ISLNK(info.st_mode)) return host_path;
    std::optional<std::string> real = real_path(host_path);
    if (!real) return last_failure(host_path);
    return std::move(*real);
  }

  Status may_write(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    // The effective ids decide, as they would for opening the file to write.
    return status_of(::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS),
                     host_path);
  }

  bool random_bytes(unsigned char* bytes, std::size_t size) override {
    return ::getentropy(bytes, size) == 0;
  }

  Result<File> open(const std::string& host_path, OpenMode mode) override {
    switch (mode) {
      case OpenMode::kRead:
        return open_checked(host_path, O_RDONLY, is_regular);
      case OpenMode::kUpdate:
        return open_checked(host_path, O_RDWR, is_regular);
      case OpenMode::kAppend:
        return open_for_append(host_path);
      case OpenMode::kCreate:
        // Appending: other processes may open the new file for appending
        // before the first write, and a write at this handle's own offset
        // would then overwrite their lines.
        return create_new(host_path, O_APPEND | O_NOCTTY, 0666, false);
      case OpenMode::kReplacement:
        return create_new(host_path, O_NOFOLLOW, S_IRUSR | S_IWUSR, true);
      case OpenMode::kUnnamedReplacement: {
        Result<File> file = create_unnamed(host_path, S_IRUSR | S_IWUSR, false);
        if (file) unnamed_replacements_.insert(fd_of(file->native_handle()));
        return file;
      }
      case OpenMode::kUnnamed:
        return create_unnamed(host_path, 0666, true);
    }
    return Failure::host(host_path, EINVAL);
  }

  Status give_name(std::intptr_t handle,
                   const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    const int fd = fd_of(handle);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return last_failure(host_path);
    if (info.st_nlink != 0) return Failure::host(host_path, EINVAL);
    // A replacement is named and noted for removal in one step as far as
    // the stop signals can tell, as a kReplacement file is made.
    const bool replacement = unnamed_replacements_.count(fd) != 0;
    std::optional<StopSignalsHeld> held;
    if (replacement) held.emplace();
    if (!link_unnamed(fd, host_path)) return last_failure(host_path);
    if (replacement) watch_for_stop(host_path);
    return Done{};
  }

  Result<File> open_lock(const std::string& host_path,
                         const FileFacts* file) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    // Without blocking, so that a FIFO planted under the name cannot make
    // the open wait; read and write where allowed, since some network file
    // systems lock only what may be written. For a known file the new lock
    // file is the owner's alone until give_lock_access() has set its group,
    // so that no one outside that group can open it in between.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const mode_t create_mode = file != nullptr ? 0600 : 0660;
    int fd = -1;
    bool created = false;
    // The name may come and go between the two opens; a few rounds settle
    // it.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      fd = open_existing_lock(host_path, kFlags);
      if (fd >= 0 || errno != ENOENT) break;
      fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags,
                  create_mode);
      created = fd >= 0;
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0 && errno == ELOOP) {
      return Failure::described(host_path, kLinkedLock);
    }
    if (fd < 0) return open_failure(host_path);
    File opened(this, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return last_failure(host_path);
    if (!S_ISREG(info.st_mode)) return Failure::host(host_path, EINVAL);
    // A second name may be any file of the host's, made a lock file by a
    // link: its mode and group are never changed, nor is it locked.
    if (info.st_nlink != 1) {
      return Failure::described(host_path, kHardLinkedLock);
    }
    if (file != nullptr) give_lock_access(fd, info, *file, created);
    return opened;
  }

  Result<FileFacts> inspect(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    struct stat info {};
    if (::stat(host_path.c_str(), &info) != 0) return last_failure(host_path);
    if (!S_ISREG(info.st_mode)) return FileFacts{};
    return FileFacts{true, host_path, info.st_mode & 07777, info.st_uid,
                     info.st_gid};
  }

  Result<FileIdentity> identify(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    struct stat info {};
    if (::stat(host_path.c_str(), &info) != 0) return last_failure(host_path);
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (names_no_file(from) || names_no_file(to)) {
      return Failure::host(to, ENOENT);
    }
    const StopSignalsHeld held;
    if (::rename(from.c_str(), to.c_str()) != 0) return last_failure(to);
    stop_watching(from);
    return Done{};
  }

  Status link(const std::string& from, const std::string& to) override {
    if (names_no_file(from) || names_no_file(to)) {
      return Failure::host(to, ENOENT);
    }
    return status_of(::link(from.c_str(), to.c_str()), to);
  }

  Status remove(const std::string& host_path) override {
    if (names_no_file(host_path)) return Failure::host(host_path, ENOENT);
    const StopSignalsHeld held;
    Status removed = status_of(::unlink(host_path.c_str()), host_path);
    stop_watching(host_path);
    return removed;
  }

  Status sync_folder(const std::string& host_path) override {
    const std::string dir = host_path.empty() ? std::string(".") : host_path;
    if (names_no_file(dir)) return Failure::host(dir, ENOENT);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_failure(dir);
    Status synced = status_of(::fsync(fd), dir);
    ::close(fd);
    return synced;
  }

  Result<std::size_t> read(std::intptr_t handle, void* buffer, std::size_t size,
                           std::optional<std::uint64_t> offset) override {
    for (;;) {
      const ssize_t n = offset ? ::pread(fd_of(handle), buffer, size,
                                         static_cast<off_t>(*offset))
                               : ::read(fd_of(handle), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return last_failure();
    }
  }

  Result<std::size_t> write(std::intptr_t handle, std::string_view data,
                            std::optional<std::uint64_t> offset) override {
    for (;;) {
      const ssize_t n = offset
                            ? ::pwrite(fd_of(handle), data.data(), data.size(),
                                       static_cast<off_t>(*offset))
                            : ::write(fd_of(handle), data.data(), data.size());
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      // A write that takes nothing without an error would take nothing for
      // ever, so it counts as a full disk.
      return Failure::host(std::string(), n < 0 ? errno : ENOSPC);
    }
  }

  std::optional<std::uint64_t> size(std::intptr_t handle) override {
    struct stat info {};
    if (::fstat(fd_of(handle), &info) != 0 || info.st_size < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
  }

  Status sync(std::intptr_t handle) override {
    return status_of(::fsync(fd_of(handle)));
  }

  Status keep_facts(std::intptr_t handle, const FileFacts& facts) override {
    // Owner and group first, since changing them may clear set-id bits.
    // Only a privileged user can give a file away; anyone else may still
    // give it a group of theirs, which keeps the file's group for a member
    // of it.
    const int fd = fd_of(handle);
    if (::fchown(fd, facts.owner, facts.group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), facts.group) != 0) {
      // The file stays in this user's group. That takes nothing from anyone
      // unless the old group had access of its own.
      const int error = errno;
      if (group_has_own_access(facts.mode)) {
        return described_error("", group_text(facts.group), error);
      }
    }
    if (::fchmod(fd, static_cast<mode_t>(facts.mode)) != 0) {
      return last_failure();
    }
    // Last: an access list sets the group bits of the mode as it has them.
    return copy_attributes(facts.path, fd);
  }

  Status close(std::intptr_t handle) override {
    unnamed_replacements_.erase(fd_of(handle));
    // The descriptor is gone whatever close() says, so it is never closed
    // twice; EINTR is not retried for the same reason.
    return status_of(::close(fd_of(handle)));
  }

  Result<bool> try_lock(std::intptr_t handle) override {
    // The open file's own lock (flock), not a lock on a range: nothing else
    // the process opens or closes can drop it.
    if (::flock(fd_of(handle), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    return last_failure();
  }

  void unlock(std::intptr_t handle) override {
    ::flock(fd_of(handle), LOCK_UN);
  }

 private:
  // The open kUnnamedReplacement files, which give_name() puts in the care
  // of the stop signals.
  std::set<int> unnamed_replacements_;
};

}  // namespace

Disk& host_disk() {
  static PosixDisk disk;
  return disk;
}

const char kKeptFacts[] = "the mode";

}  // namespace vornakel::platform
