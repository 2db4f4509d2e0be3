// A temporary folder for tests, removed with everything in it at the end.
#pragma once

#include <string>

namespace vornakel::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's host path, without a trailing separator.
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const;

  // Writes `bytes` to `relative`, creating the folders on the way.
  void write(const std::string& relative, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  void make_dir(const std::string& relative) const;

 private:
  std::string root_;
};

}  // namespace vornakel::testing
