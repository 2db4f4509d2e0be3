// The host-independent part of the calls on names in file.h.
#include <errno.h>

#include "platform/file.h"

namespace vornakel::platform {

Result<TemporaryFile> create_host_temporary(const std::string& dir,
                                            const std::string& stem) {
  static constexpr char kHex[] = "0123456789abcdef";
  int error = EEXIST;
  // The name is random, so a clash means someone got there first; a few
  // fresh names are tried before giving up.
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    unsigned char bytes[8];
    if (!host_random_bytes(bytes, sizeof bytes)) {
      error = EIO;
      break;
    }
    std::string name = stem;
    for (const unsigned char byte : bytes) {
      name.push_back(kHex[byte >> 4]);
      name.push_back(kHex[byte & 0x0F]);
    }
    name.append(".tmp");
    TemporaryFile temporary{File(), host_join(dir, name)};
    Result<File> file = create_host_exclusive(temporary.host_path);
    if (file) {
      temporary.file = std::move(*file);
      return temporary;
    }
    error = file.failure().error_number;
  }
  return Failure::host(dir.empty() ? std::string(".") : dir, error);
}

}  // namespace vornakel::platform
