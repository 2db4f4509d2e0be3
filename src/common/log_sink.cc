/*
 * Turns a printf-style call into one finished text for the subclass's write_timed().
 */
#include "common/log_sink.h"

#include <cstdarg>

#include "common/text.h"

namespace vornakel {

void LogSink::log_line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  write_timed(vformat_text(format, args));
  va_end(args);
}

}  // namespace vornakel
