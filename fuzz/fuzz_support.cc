#include "fuzz_support.h"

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

std::string make_scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                        "/vornakel-fuzz-XXXXXX";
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
  // A fresh file rather than a truncated one: ext4 flushes a file that was
  // truncated and rewritten when it is closed, which would cost a disk
  // write per input.
  std::error_code ignored;
  fs::remove(path, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  check(out.good(), "writing a scratch file");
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
