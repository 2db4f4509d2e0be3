// For tests: holds a file open as another program would. "hold_file PATH"
// opens PATH for reading and writing with no sharing, as a mailer keeps
// LASTCALL.FD open; "hold_file --let-read PATH" lets others read and write
// it but neither delete nor replace it, as a BBS or an editor keeps a
// profile or a bulletin open. It writes "held" and a line break to
// standard output, and keeps the file open until its standard input ends.
// Exit status 0 when it held the file, 1 when it could not open it, 2 for
// wrong arguments.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace {

// Writes `text` to standard output; false when it cannot.
bool say(const char* text, DWORD size) {
  DWORD done = 0;
  return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text, size, &done,
                     nullptr) != 0 &&
         done == size;
}

// Returns once standard input has ended or failed.
void wait_for_end_of_input() {
  char byte = 0;
  DWORD done = 0;
  while (
      ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &done, nullptr) &&
      done > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments =
      vornakel::platform::program_arguments(argc, argv);
  const bool let_read = !arguments.empty() && arguments[0] == "--let-read";
  if (arguments.size() != (let_read ? 2u : 1u)) return 2;
  const DWORD sharing = let_read ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  const HANDLE file = ::CreateFileW(
      vornakel::platform::wide_host_path(arguments.back()).c_str(),
      GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (!say("held\n", 5)) return 1;
  wait_for_end_of_input();
  ::CloseHandle(file);
  return 0;
}
