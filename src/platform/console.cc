/*
 * Routes the program's text by output mode: held text gathers until a flush, other text goes
 * straight out, as UTF-8 where the terminal needs it. The first write error stays in
 * output_error_. finish() turns that error into a message and an exit status.
 */
#include "platform/console.h"

#include <string>

#include "common/result.h"
#include "platform/cp437.h"

namespace vornakel::platform {

namespace {

// Set once, before any console is made.
bool g_standard_output_closed = false;

}  // namespace

void note_standard_output_closed() { g_standard_output_closed = true; }

bool standard_output_was_closed() { return g_standard_output_closed; }

SystemConsole::~SystemConsole() { flush(); }

void SystemConsole::flush() {
  if (held_.empty()) return;
  write_to_output(held_);
  // Dropped even when the write failed; output_error_ keeps the failure.
  held_.clear();
}

void SystemConsole::write_out(std::string_view bytes) {
  if (output_ == Output::kHeld) {
    held_.append(bytes);
  } else if (output_ == Output::kInUtf8) {
    write_to_output(cp437_to_utf8(bytes));
  } else {
    write_to_output(bytes);
  }
}

void SystemConsole::stream_output() {
  // A terminal keeps its mode, so its UTF-8 translation is not lost.
  if (output_ != Output::kHeld) return;
  flush();
  output_ = Output::kAsIs;
}

int SystemConsole::finish(std::string_view program, int status,
                          int failure_status) {
  // Text still held is first tried here, so the error test has to follow.
  flush();
  if (output_error_ == 0) return status;
  // Told once, and only now: the failure may have been of the first of
  // several writes.
  const std::string reason =
      standard_output_was_closed()
          ? std::string("it was closed when the program started")
          : Failure::host(std::string(), output_error_).reason();
  write_err(std::string(program) +
            ": standard output could not be written: " + reason + "\n");
  output_error_ = 0;
  return status != 0 ? status : failure_status;
}

}  // namespace vornakel::platform
