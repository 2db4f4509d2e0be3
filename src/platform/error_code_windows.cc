#include <errno.h>
#include <windows.h>

#include <utility>

#include "platform/wide_text_windows.h"

namespace vornakel::platform {

int errno_of(unsigned long error) {
  // EBUSY: another program has the file open (or part of it locked) and
  // lets no one else in; no matter of permissions, and over once it lets
  // go. EPIPE: the reader of a pipe went away. ENOTDIR: a file where a
  // folder is needed.
  static constexpr std::pair<unsigned long, int> kErrnoOf[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},   {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},     {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},    {ERROR_WRITE_PROTECT, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY}, {ERROR_LOCK_VIOLATION, EBUSY},
      {ERROR_FILE_EXISTS, EEXIST},      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DISK_FULL, ENOSPC},        {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_BROKEN_PIPE, EPIPE},       {ERROR_NO_DATA, EPIPE},
      {ERROR_NOT_SAME_DEVICE, EXDEV},   {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_INVALID_FUNCTION, ENOSYS}, {ERROR_NOT_SUPPORTED, ENOSYS}};
  for (const auto& [system_error, errno_value] : kErrnoOf) {
    if (system_error == error) return errno_value;
  }
  return EIO;  // no closer match
}

}  // namespace vornakel::platform
