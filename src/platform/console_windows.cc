#include <errno.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {

namespace {

// Writes all of `bytes`; 0, or the errno value of the failure. A standard
// handle that is missing takes nothing and fails nothing.
int write_fully(DWORD which, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return 0;
  while (!bytes.empty()) {
    DWORD done = 0;
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(handle, bytes.data(), chunk, &done, nullptr)) {
      return errno_of(::GetLastError());
    }
    if (done == 0) return ENOSPC;
    bytes.remove_prefix(done);
  }
  return 0;
}

// The console as the program found it. The code page and mode belong to the
// console window, which outlives the program, so they are put back when the
// process ends and the shell that started it carries on as before.
struct ConsoleSettings {
  HANDLE out = nullptr;  // nullptr until saved
  DWORD mode = 0;
  UINT code_page = 0;

  ~ConsoleSettings() {
    if (out == nullptr) return;
    ::SetConsoleMode(out, mode);
    ::SetConsoleOutputCP(code_page);
  }
};

ConsoleSettings original;

}  // namespace

// The console window shows the bytes itself: with code page 437 the frame
// characters draw as on DOS, and with virtual-terminal processing the ANSI
// colour sequences take effect. Written to a file or a pipe, the bytes go
// out unchanged, so nothing is ever translated here.
SystemConsole::SystemConsole() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || out == nullptr ||
      !::GetConsoleMode(out, &mode)) {
    output_ = Output::kHeld;
    return;
  }
  if (original.out == nullptr) {
    original.out = out;
    original.mode = mode;
    original.code_page = ::GetConsoleOutputCP();
  }
  // Windows before 10 has no virtual-terminal processing; the sequences
  // then show as text, which is all that can be done there.
  ::SetConsoleMode(
      out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  ::SetConsoleOutputCP(437);
}

void SystemConsole::write_to_output(std::string_view bytes) {
  if (output_error_ != 0) return;
  output_error_ = write_fully(STD_OUTPUT_HANDLE, bytes);
}

void SystemConsole::write_err(std::string_view text) {
  flush();
  // Hints for the operator have nowhere else to go. They are UTF-8, which
  // a console window shows in any code page only when given as UTF-16; a
  // file or a pipe takes the bytes.
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
      ::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = widen_for_display(text);
    std::wstring_view left = wide;
    while (!left.empty()) {
      DWORD done = 0;
      const DWORD chunk =
          static_cast<DWORD>(std::min<std::size_t>(left.size(), 1 << 15));
      if (!::WriteConsoleW(handle, left.data(), chunk, &done, nullptr) ||
          done == 0) {
        return;
      }
      left.remove_prefix(done);
    }
    return;
  }
  static_cast<void>(write_fully(STD_ERROR_HANDLE, text));
}

}  // namespace vornakel::platform
