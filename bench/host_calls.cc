// Makes the host calls of one whole successful run, in the run's order,
// and nothing else: what a run costs when the program's own work (parsing,
// lookups, formatting) takes no time at all. The startup benchmark measures
// it beside the run and compares the calls of both one for one, so that a
// baseline that no longer matches the program is noticed.
//
//   vornakel_host_calls OWN_FOLDER LOG PROFILE LASTCALL DOORS
//
// The calls are made directly, not through the program's host layer, since
// that layer's own work is part of what this leaves out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>

namespace {

// As the run opens a file: looked at first, opened, and looked at again.
int open_checked(const char* path, int flags, struct stat& info) {
  ::stat(path, &info);
  const int fd = ::open(path, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ::fstat(fd, &info);
  return fd;
}

// What a run writes of the benchmark's tree: the log's two blocks, the
// record and the console text.
constexpr std::size_t kLogBlock = 352;
constexpr std::size_t kRecord = 84;
constexpr std::size_t kLogResult = 301;
constexpr std::size_t kConsole = 599;
constexpr int kProfileReads = 15;

// A small file is read as the run reads it: its size and a byte more, to
// see that it did not grow; `room` bounds the read.
std::size_t read_size(const struct stat& info, std::size_t room) {
  const auto size = static_cast<std::size_t>(info.st_size);
  return size < room ? size + 1 : room;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 1;
  const char* own_folder = argv[1];
  const char* log_path = argv[2];
  const char* profile_path = argv[3];
  const char* last_call_path = argv[4];
  const char* door_path = argv[5];
  static std::array<char, 4096> bytes;

  // Process start: the standard streams, the two signals, the console.
  std::array<pollfd, 3> streams{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
  ::poll(streams.data(), streams.size(), 0);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  termios terminal{};
  ::tcgetattr(1, &terminal);
  // The program's own folder, where SFBBS.INI and VORNAKEL.LOG lie.
  struct stat info {};
  ::lstat(own_folder, &info);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);

  const int log = open_checked(log_path, O_RDWR | O_APPEND, info);
  const off_t log_size = info.st_size;
  const int profile = open_checked(profile_path, O_RDONLY, info);
  // The profile is read from the file for each step: the pass that finds
  // the sections, the look at its first bytes for a byte-order mark, the
  // two directory values the warnings look at, and the eleven lookups of
  // the configuration.
  for (int read = 0; read < kProfileReads; ++read) {
    ::pread(profile, bytes.data(), read_size(info, bytes.size()), 0);
  }
  // A log that is there already (LOG must not be empty): its last byte,
  // read under the lock (tried without waiting), tells whether it ends a
  // line.
  ::flock(log, LOCK_EX | LOCK_NB);
  ::pread(log, bytes.data(), 2, log_size > 0 ? log_size - 1 : 0);
  std::memset(bytes.data(), '-', kLogBlock);
  bytes[kLogBlock - 1] = '\n';
  ::write(log, bytes.data(), kLogBlock);
  ::flock(log, LOCK_UN);

  const int last_call = open_checked(last_call_path, O_RDWR, info);
  const int door = open_checked(door_path, O_RDONLY, info);
  ::read(door, bytes.data(), read_size(info, bytes.size()));
  ::close(door);
  std::memset(bytes.data(), 0, kRecord);
  ::pwrite(last_call, bytes.data(), kRecord, 0);
  // The record is closed before its outcome is logged.
  ::close(last_call);

  ::flock(log, LOCK_EX | LOCK_NB);
  std::memset(bytes.data(), '+', kLogResult);
  bytes[kLogResult - 1] = '\n';
  ::write(log, bytes.data(), kLogResult);
  ::flock(log, LOCK_UN);
  ::close(log);
  ::close(profile);
  std::memset(bytes.data(), ' ', kConsole);
  ::write(1, bytes.data(), kConsole);
  return 0;
}
