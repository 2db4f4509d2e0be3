/*
 * Builds a folder with a random name under the system's temporary directory and deletes it with
 * its contents on destruction. The constructor sets root_, and the file methods resolve their
 * relative names against it through path(). Failures to create folders throw, while cleanup and
 * exists() ignore filesystem errors.
 */
#include "testing/temp_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace vornakel::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::random_device device;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("vornakel-ut-" + std::to_string(device()));
    // False means the folder already exists, so another number is drawn rather than sharing it.
    if (fs::create_directory(candidate)) {
      root_ = candidate.string();
      return;
    }
  }
}

TempTree::~TempTree() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempTree::path(const std::string& relative) const {
  // With the host's own separators, as the program composes its paths.
  return (fs::path(root_) / relative).make_preferred().string();
}

void TempTree::write(const std::string& relative,
                     const std::string& bytes) const {
  const fs::path full = path(relative);
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempTree::read(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool TempTree::exists(const std::string& relative) const {
  std::error_code ignored;
  // symlink_status() does not follow a link, so a dangling one still counts as existing.
  return fs::exists(fs::symlink_status(path(relative), ignored));
}

void TempTree::make_dir(const std::string& relative) const {
  fs::create_directories(path(relative));
}

}  // namespace vornakel::testing
