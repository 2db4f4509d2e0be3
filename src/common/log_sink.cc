#include "common/log_sink.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace vornakel {

void LogSink::log_line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // One pass for a line of ordinary length, which fits the buffer; a second
  // into a text of its own only for a longer one.
  std::array<char, 128> buffer;
  std::va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
  va_end(copy);
  if (needed < 0) {
    write_timed({});
  } else if (static_cast<std::size_t>(needed) < buffer.size()) {
    write_timed(
        std::string_view(buffer.data(), static_cast<std::size_t>(needed)));
  } else {
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
    write_timed(text);
  }
  va_end(args);
}

}  // namespace vornakel
