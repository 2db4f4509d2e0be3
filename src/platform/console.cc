#include "platform/console.h"

#include <string>

#include "common/result.h"

namespace vornakel::platform {

namespace {

// Set once, before any console is made.
bool g_standard_output_closed = false;

}  // namespace

void note_standard_output_closed() { g_standard_output_closed = true; }

bool standard_output_was_closed() { return g_standard_output_closed; }

void SystemConsole::stream_output() {
  if (output_ != Output::kHeld) return;
  flush();
  output_ = Output::kAsIs;
}

int SystemConsole::finish(std::string_view program, int status,
                          int failure_status) {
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
