// Replacing the whole content of an existing file in one step: the new
// content goes to a temporary file beside it, which is flushed to the disk
// and then renamed over the file. Until that rename the file is untouched;
// after it the file holds the new content in full. Where the host can, the
// temporary file has no name until just before the rename (Linux's
// O_TMPFILE), so that only a program killed in that instant leaves one
// behind; elsewhere it has its name from the start. A crash in between
// leaves at worst a stray temporary file (".NAME.<16 hex digits>.tmp" in the
// file's folder), never a damaged file; a program stopped by SIGTERM, SIGINT
// or SIGHUP removes its temporary file first.
//
// Writers of one file take turns: each holds an exclusive lock on a lock
// file of their own beside it (".NAME.lock", created when missing and never
// removed, so no writer can lose a race on its removal) from before it
// reads the old content until the new content is in place. The lock goes
// with the process that holds it, so a crash leaves none behind. Readers
// take no lock: the rename keeps what they read whole. A writer waits its
// turn at most kWritersLockWait (Disk::writers_wait()) in all, then gives up,
// so that no holder (a writer that hangs, or anyone else who can open the lock
// file) keeps it waiting for ever. On POSIX hosts only the file's owner and
// group can open the lock file (see writers_lock_mode).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/disk.h"
#include "platform/file.h"

namespace vornakel::platform {

// The POSIX permission bits of a file's writers' lock, from the file's own
// `file_mode`: the read and write bits of owner and group, none for others
// (0644 gives 0640, 0600 gives 0600, 0666 gives 0660, 0755 gives 0640):
// the bits 0600 and 0060.
inline std::uint32_t writers_lock_mode(std::uint32_t file_mode) {
  return file_mode & 0660;
}

// The writers' lock of one file, held through an open File, so never
// copied. Released when it goes out of scope.
class FileLock {
 public:
  // `disk` must outlive the lock.
  explicit FileLock(Disk& disk) : disk_(&disk) {}
  ~FileLock() { unlock(); }

  // Waits until this process holds the lock of the file at
  // `file_host_path` (which need not exist yet), trying again every few
  // milliseconds, for at most the disk's writers_wait() in all. The lock file
  // takes its access from the file when the file exists (see Disk::open_lock).
  // Fails, saying why in words, when the lock file cannot be opened, created or
  // locked, or when another writer held it all that time ("another writer has
  // held .NAME.lock for 10 s"). Requires that this process holds no other lock
  // of the same file, which would wait for itself.
  Status acquire(const std::string& file_host_path);

  // Lets the next writer go ahead. Does nothing when the lock is not held.
  void unlock();

 private:
  Disk* disk_;
  File lock_file_;
};

// One replacement of a file's content, never copied (it holds open Files).
// Abandoned (temporary file removed) when it goes out of scope before
// commit() succeeded.
class FileReplacement {
 public:
  // `disk` must outlive the replacement.
  explicit FileReplacement(Disk& disk) : disk_(&disk), lock_(disk) {}
  ~FileReplacement() { abandon(); }

  // Starts replacing the existing regular file at `target_host_path`. A
  // symbolic link is followed, so the file it names is replaced and the link
  // stays. The temporary file is created exclusively, under a name no one
  // can predict, in the file's own folder. Then it waits for the writers'
  // lock of the file (see FileLock), which it holds until the replacement
  // is committed or abandoned: what is read of the file after start()
  // returns is its latest version, and no other writer replaces it
  // meanwhile. Last, the temporary file gets the file's permission bits,
  // and on POSIX hosts its owner where this user may give it, else its
  // group where this user is a member of it. When neither can be kept and
  // the file's group has access that others lack, the replacement is
  // refused, naming the group: its members would lose that access. On POSIX
  // hosts it gets the file's access list and user.* attributes too, or the
  // replacement is refused, naming what could not be kept.
  //
  // Refused before anything is created when this user may not write the
  // file itself (its permission bits, or the read-only attribute on
  // Windows), even if the folder would let the rename through: the file is
  // not given away by being replaced.
  //
  // Fails, saying why in words, when any of that fails; nothing is then
  // left behind but, once it was taken, the lock file.
  //
  // While the temporary file exists, SIGTERM, SIGINT and SIGHUP (on POSIX
  // hosts, where their action is the default one) remove it before they
  // end the program; on Windows the system removes it when the program
  // ends before commit(), however it ends. One replacement at a time in a
  // process has this care.
  Status start(const std::string& target_host_path);

  // The file being replaced, behind any link. Requires a started
  // replacement.
  const std::string& target() const { return target_; }

  // Appends `data` to the new content. Fails, saying why, on an error; the
  // replacement is then abandoned. Requires a started replacement.
  Status write(std::string_view data);

  // Flushes and closes the new content and renames it over the file in one
  // step: done when the file now holds the new content. While another
  // process holds the file open in a way that keeps it from being replaced
  // (on Windows), the rename is tried again for up to kWritersLockWait.
  // Requires that this process has the file itself no longer open. Fails,
  // saying why, when a step failed; the file is then as it was and the
  // temporary file is removed. Once the rename is done, the folder is
  // flushed, so that a crash keeps the new content.
  Status commit();

  // Stops an unfinished replacement: the temporary file is closed and
  // removed. Does nothing when none is in progress.
  void abandon();

 private:
  // Abandons the replacement and gives the failure that says `message`.
  Failure fail(std::string message);

  Disk* disk_;
  File file_;
  FileLock lock_;
  std::string target_;
  std::string temp_;
  bool named_ = true;  // false while the new content has no name yet
  bool active_ = false;
};

}  // namespace vornakel::platform
