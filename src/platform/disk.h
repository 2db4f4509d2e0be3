// The host calls on files, in one small interface: those that open, read,
// write, flush, rename and lock files, and those that only look at names
// (list a folder, tell what an entry is, resolve a link). The programs use
// the host's own (host_disk()), handed down from main(); a test puts a
// double in its place that fails chosen calls or forgets what a crash would
// have lost (testing/faulty_disk.h). Nothing else asks the host about files.
//
// Paths are host paths. A failure carries the host path where one is
// concerned and an errno value (EISDIR for a directory, ENODEV for a device
// or FIFO where a regular file is needed, EEXIST for a name that is taken,
// EBUSY for a file another process keeps from being replaced for now,
// EWOULDBLOCK with words of its own for a file whose lease another program
// kept while the open waited for it: an open that a lease holds up is tried
// again for a fraction of a second in all the program's life).
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/file.h"

namespace vornakel::platform {

// How open() opens a file.
enum class OpenMode {
  // An existing regular file, for reading. Anything else (a directory, a
  // FIFO, a device) is refused, so that reading never blocks or runs for
  // ever; a device is refused before it is opened.
  kRead,
  // An existing regular file, for reading and writing; never created or
  // truncated, and a device is never opened (opening a serial port would
  // raise its modem lines).
  kUpdate,
  // An existing regular file or the null device (the way to switch a log
  // off), for appending. Anything else is refused before it is opened: a
  // FIFO whose reader stopped would hang every write, and a device would
  // swallow the lines. A regular file can be read through the same handle
  // where the user may read it.
  kAppend,
  // A new file, for appending: fails (EEXIST) when any entry has the name,
  // a dangling link included, so nothing is created through a link. Every
  // write lands at its end, so lines that others append meanwhile are
  // never overwritten.
  kCreate,
  // The new content of a file being replaced (replace_file.h): created as
  // kCreate does, readable by its owner alone until keep_facts(). From then
  // on until it is renamed into place or removed, the host removes it when
  // the program is stopped, where it can.
  kReplacement,
  // The same as kReplacement, but made without a name in the folder of
  // `host_path` (Linux's O_TMPFILE), so that a program killed before it
  // calls give_name() leaves nothing behind; readable through its handle.
  // Fails with EOPNOTSUPP where the host or the folder's file system makes
  // no such files: the caller then makes a kReplacement file instead.
  kUnnamedReplacement,
  // A new file for appending, as kCreate makes one, but made without a name
  // in the folder of `host_path` until give_name() gives it one; readable
  // through its handle. Fails with EOPNOTSUPP as kUnnamedReplacement does:
  // the caller then makes a kCreate file instead.
  kUnnamed,
};

// What a file is and what a file that replaces it takes over.
struct FileFacts {
  bool regular = false;  // false for a folder, a device, a pipe
  // For a regular file: its path as the folder spells it, and its
  // permission bits, owner and group (POSIX) or attributes (Windows, in
  // `mode`).
  std::string path;
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What tells a file apart from every other file of the host, whatever name
// it is reached by: the device and inode number (POSIX), or the volume's
// serial number and the file index (Windows). Two names of one file (a hard
// or symbolic link, another letter case, a DOS path) give the same identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What an entry is, behind any link; kDanglingLink for a link whose target
// does not exist.
enum class EntryKind {
  kRegular,
  kDirectory,
  kFifo,
  kSocket,
  kCharacterDevice,
  kBlockDevice,
  kOther,
  kDanglingLink
};

// The longest a writer waits in all for its turn on a file's writers' lock,
// or for a file that another program keeps from being replaced.
inline constexpr std::chrono::milliseconds kWritersLockWait{10000};

class Disk {
 public:
  virtual ~Disk() = default;

  // How long a writer of this disk waits for its turn (see
  // platform/replace_file.h): kWritersLockWait on a host's own disk; a test
  // double may wait less.
  virtual std::chrono::milliseconds writers_wait() const {
    return kWritersLockWait;
  }

  // --- Questions that change nothing ---------------------------------------

  // The names in the folder `host_path`, without "." and "..", in the
  // host's order. Fails as the host does (ENOENT, ENOTDIR, EACCES, ...).
  virtual Result<std::vector<std::string>> list(
      const std::string& host_path) = 0;

  // What the entry at `host_path` is, behind any link. Fails (ENOENT) when
  // no entry has the name; a dangling link is an entry.
  virtual Result<EntryKind> kind(const std::string& host_path) = 0;

  // The absolute path of `host_path` with every link resolved; nullopt
  // where it does not exist, or where the host's paths name their drive
  // themselves and so need no resolving (Windows, which keeps this default).
  virtual std::optional<std::string> real_path(const std::string& host_path) {
    static_cast<void>(host_path);
    return std::nullopt;
  }

  // The file that `host_path` stands for: the path itself (on Windows with
  // its last name spelt as its folder spells it), or for a link the real
  // path of the file it names. Fails when that cannot be told.
  virtual Result<std::string> resolve(const std::string& host_path) = 0;

  // Done when this program's user may write the entry (for a folder:
  // create files in it), as far as the host's permissions tell (the
  // effective ids; the read-only attribute). Fails with the host's reason,
  // ENOENT for a missing entry.
  virtual Status may_write(const std::string& host_path) = 0;

  // The host's own folder for a drive letter when the host has drives of
  // its own and that one exists (Windows: "C:\"); nullopt elsewhere, as
  // this default has it.
  virtual std::optional<std::string> drive_root(char drive) {
    static_cast<void>(drive);
    return std::nullopt;
  }

  // Fills `bytes` from the host's random source, for names no one can
  // predict (new_file.h). False when it has none to give.
  virtual bool random_bytes(unsigned char* bytes, std::size_t size) = 0;

  // --- Calls on files by name ----------------------------------------------

  // Opens `host_path` as `mode` says. The File it gives calls back here.
  virtual Result<File> open(const std::string& host_path, OpenMode mode) = 0;

  // Opens the lock file `host_path` of a file's writers, creating it when it
  // is missing (never through a link), not yet locked. `file`, when not
  // null, is what the file beside it has: on POSIX hosts a lock file that
  // this user creates or owns is given the file's group (where this user
  // may) and writers_lock_mode() of its mode, so that no one outside the
  // file's owner and group can open it and hold its writers up. Without
  // `file` (a file still to be created) a new lock file gets 0660 as the
  // umask leaves it. A lock file that is a link (a symbolic one, or a name
  // of a file that has more than one) is refused (kDescribed) and left as
  // it is: it may be any other file of the host's.
  virtual Result<File> open_lock(const std::string& host_path,
                                 const FileFacts* file) = 0;

  // What the entry at `host_path` is, behind any link.
  virtual Result<FileFacts> inspect(const std::string& host_path) = 0;

  // The identity of the entry at `host_path`, behind any link. Fails as the
  // lookup does (ENOENT for a missing entry); opens no device.
  virtual Result<FileIdentity> identify(const std::string& host_path) = 0;

  // Puts the closed file `from` in the place of `to` in one step: on success
  // `to` holds what `from` held, and at no moment is the name `to` missing.
  // Durable only once the folder is flushed (sync_folder()).
  virtual Status rename(const std::string& from, const std::string& to) = 0;

  // Gives the file `from` the second name `to`, unless an entry of that name
  // exists (EEXIST); `from` stays too. Where the host cannot make a second
  // name for a file, EXDEV-like errors come back.
  virtual Status link(const std::string& from, const std::string& to) = 0;

  // Removes the file at `host_path`.
  virtual Status remove(const std::string& host_path) = 0;

  // Makes the names made, renamed or removed in the folder `host_path`
  // durable. A host that writes names through at once does nothing here.
  virtual Status sync_folder(const std::string& host_path) = 0;

  // --- Calls on open files (`handle` as File keeps it) ----------------------

  // Reads up to `size` bytes at `offset`, or at the current position when
  // there is none. Gives the number read, 0 at the end.
  virtual Result<std::size_t> read(std::intptr_t handle, void* buffer,
                                   std::size_t size,
                                   std::optional<std::uint64_t> offset) = 0;

  // Writes some of `data` at `offset`, or at the current position (for a
  // file opened to append, at its end) when there is none. Gives how many
  // bytes it took, at least one; a write that takes nothing fails (ENOSPC
  // when the host gave no reason).
  virtual Result<std::size_t> write(std::intptr_t handle, std::string_view data,
                                    std::optional<std::uint64_t> offset) = 0;

  // The file's size, or nullopt when the host cannot tell.
  virtual std::optional<std::uint64_t> size(std::intptr_t handle) = 0;

  // Flushes what was written to the disk.
  virtual Status sync(std::intptr_t handle) = 0;

  // Gives the new file what `facts` has (see FileReplacement::start), the
  // permission bits or attributes that kKeptFacts names, and on POSIX hosts
  // the extended attributes of the file at facts.path: its access list and
  // the user.* attributes, or the call fails; those of the system and its
  // security modules where this user may set them.
  // Fails with a kDescribed failure whose detail names the group ("bbs (gid
  // 4242)") when the group could not be kept although it has access that
  // others lack, or with one whose host_path is facts.path and whose detail
  // names the attribute that could not be kept ("its access list
  // (system.posix_acl_access)"); its error_number tells why.
  virtual Status keep_facts(std::intptr_t handle, const FileFacts& facts) = 0;

  // Gives the file `handle`, opened kUnnamed or kUnnamedReplacement and not
  // yet named, the name `host_path` in the folder it was made in; fails with
  // EEXIST when an entry has that name, and leaves it alone. From then on a
  // kUnnamedReplacement file is removed by the host when the program is
  // stopped, as a kReplacement one, until it is renamed or removed. A host
  // that makes no unnamed files has none to name (EOPNOTSUPP).
  virtual Status give_name(std::intptr_t handle, const std::string& host_path) {
    static_cast<void>(handle);
    return Failure::host(host_path, EOPNOTSUPP);
  }

  // Closes the file. A file opened kReplacement stays one that the host
  // removes when the program is stopped, where it can, until it is renamed
  // into place or removed (Windows keeps its handle open, marked for
  // removal, to that end). An unnamed file that was given no name is gone.
  virtual Status close(std::intptr_t handle) = 0;

  // Takes the file's advisory lock without waiting: true when this handle
  // holds it now, false while another holds it. Other programs of ours
  // that lock the file take turns with this one.
  virtual Result<bool> try_lock(std::intptr_t handle) = 0;
  virtual void unlock(std::intptr_t handle) = 0;
};

// What keep_facts() gives a new file, as the operator is told it: "the
// mode" (POSIX), "the attributes and access list" (Windows).
extern const char kKeptFacts[];

// The host's own calls. Lives as long as the program.
Disk& host_disk();

}  // namespace vornakel::platform
