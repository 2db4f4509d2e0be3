#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include "platform/console.h"

namespace vornakel::platform {

namespace {

// Room for all that a run says, so that the held text grows in one piece.
constexpr std::size_t kHeldBytes = 1024;

// Writes all of `bytes`; 0, or the system's error number when a write
// failed (a write that takes nothing counts as a full disk).
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool locale_uses_utf8() {
  // The character type category alone decides how the terminal decodes.
  if (::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr &&
         (::strcmp(codeset, "UTF-8") == 0 || ::strcmp(codeset, "utf8") == 0);
}

}  // namespace

SystemConsole::SystemConsole() {
  if (::isatty(STDOUT_FILENO) != 1) {
    output_ = Output::kHeld;
    held_.reserve(kHeldBytes);
  } else if (locale_uses_utf8()) {
    output_ = Output::kInUtf8;
  } else {
    raw_terminal_ = true;
  }
}

void SystemConsole::write_to_output(std::string_view bytes) {
  if (output_error_ != 0) return;
  if (standard_output_was_closed()) {
    // The null device in its place would take the bytes, and they would be
    // lost without a word.
    if (!bytes.empty()) output_error_ = EBADF;
    return;
  }
  output_error_ = write_fully(STDOUT_FILENO, bytes);
}

void SystemConsole::write_err(std::string_view text) {
  flush();
  // Hints for the operator have nowhere else to go.
  static_cast<void>(write_fully(STDERR_FILENO, text));
}

}  // namespace vornakel::platform
