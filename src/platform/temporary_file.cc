// Random names and the temporary files made under them.
#include "platform/temporary_file.h"

#include <errno.h>

#include <optional>
#include <string>

#include "common/text.h"
#include "platform/file.h"

namespace vornakel::platform {

std::optional<std::string> random_name_suffix() {
  unsigned char bytes[8];
  if (!host_random_bytes(bytes, sizeof bytes)) return std::nullopt;
  std::string suffix;
  suffix.reserve(2 * sizeof bytes);
  for (const unsigned char byte : bytes) {
    // The high four bits come first, so the 8 bytes give 16 digits, two for each byte.
    suffix.push_back(hex_digit(byte >> 4, true));
    suffix.push_back(hex_digit(byte, true));
  }
  return suffix;
}

Result<TemporaryFile> create_temporary(Disk& disk, const std::string& dir,
                                       const std::string& stem, OpenMode mode) {
  // Starting from EEXIST lets the first attempt run. After that only a name clash keeps the loop
  // going, up to eight names in all; another error, such as EACCES, ends it at once, since a fresh
  // name would not cure it.
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    const std::optional<std::string> suffix = random_name_suffix();
    if (!suffix) {
      error = EIO;
      break;
    }
    TemporaryFile temporary{File(), host_join(dir, stem + *suffix + ".tmp")};
    Result<File> file = disk.open(temporary.host_path, mode);
    if (file) {
      temporary.file = std::move(*file);
      return temporary;
    }
    error = file.failure().error_number;
  }
  // After eight clashes the error told here is still EEXIST.
  return Failure::host(dir.empty() ? std::string(".") : dir, error);
}

}  // namespace vornakel::platform
