#include "common/log_sink.h"

#include <cstdarg>
#include <cstdio>

namespace vornakel {

void LogSink::log_line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // One pass for a line of ordinary length, a second only for a longer one.
  std::string text(128, '\0');
  std::va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(text.data(), text.size(), format, copy);
  va_end(copy);
  if (needed < 0) {
    text.clear();
  } else if (static_cast<std::size_t>(needed) < text.size()) {
    text.resize(static_cast<std::size_t>(needed));
  } else {
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(args);
  write_timed(text);
}

}  // namespace vornakel
