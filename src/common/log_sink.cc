#include "common/log_sink.h"

#include <cstdarg>
#include <cstdio>

namespace vornakel {

namespace {

// The attribute tells the compiler that `format` is the callers' checked
// literal, passed on.
std::string vformat(const char* format, std::va_list args)
    VORNAKEL_PRINTF(1, 0);

std::string vformat(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return std::string();
  std::string out(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

std::string format_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string out = vformat(format, args);
  va_end(args);
  return out;
}

void LogSink::log_line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  write_timed(text);
}

}  // namespace vornakel
