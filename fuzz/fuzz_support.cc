#include "fuzz_support.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vornakel::fuzzing {

namespace fs = std::filesystem;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

namespace {

void remove_scratch() { remove_tree(scratch_dir()); }

bool is_tmpfs(const std::string& dir) {
  struct statfs info {};
  return ::statfs(dir.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// Every input writes and reads a few files, and on a disk the file system's
// journal then costs more than the code under test: a folder in memory is
// taken when there is one, $TMPDIR first, then /dev/shm and /tmp.
std::string scratch_parent() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string given = tmp != nullptr && *tmp ? tmp : "/tmp";
  for (const std::string& dir :
       {given, std::string("/dev/shm"), std::string("/tmp")}) {
    if (is_tmpfs(dir) && ::access(dir.c_str(), W_OK | X_OK) == 0) return dir;
  }
  return given;
}

std::string make_scratch() {
  // The process id in the name lets a script that ran the target remove
  // what a crash left behind (no exit handler runs then).
  std::string pattern = scratch_parent() + "/vornakel-fuzz-" +
                        std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  check(::mkdtemp(buffer.data()) != nullptr, "mkdtemp");
  return std::string(buffer.data());
}

}  // namespace

const std::string& scratch_dir() {
  // Never destroyed, so the exit handler can still read it.
  static const std::string* const dir = [] {
    auto* made = new std::string(make_scratch());
    std::atexit(remove_scratch);
    return made;
  }();
  return *dir;
}

void write_file(const std::string& path, std::string_view bytes) {
  // Written over in place and then cut to its length, so that a file that
  // every input rewrites keeps its pages: removing it, or truncating it to
  // nothing first, frees them and takes new ones each time (and on ext4, a
  // file truncated to nothing and written again is flushed when closed).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  check(fd >= 0, "opening a scratch file");
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    check(written > 0, "writing a scratch file");
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  check(::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0,
        "cutting a scratch file to its length");
  check(::close(fd) == 0, "closing a scratch file");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::string_view FieldReader::take() {
  const std::size_t end = text_.find('\n');
  std::string_view field = text_.substr(0, end);
  text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
  return field;
}

std::uint8_t FieldReader::take_byte() {
  if (text_.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(text_.front());
  text_.remove_prefix(1);
  return byte;
}

}  // namespace vornakel::fuzzing
