#include "platform/console.h"

#include <string>

#include "common/result.h"

namespace vornakel::platform {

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
  write_err(std::string(program) + ": standard output could not be written: " +
            Failure::host(std::string(), output_error_).reason() + "\n");
  output_error_ = 0;
  return status != 0 ? status : failure_status;
}

}  // namespace vornakel::platform
