#include "run/banner.h"

#include "common/log_format.h"

namespace vornakel {

namespace {

constexpr std::size_t kInnerWidth = 32;
constexpr std::string_view kFrameColour = "\x1b[1;37;44m";
constexpr std::string_view kResetColour = "\x1b[0;37;40m";

// Appends a line break and one framed line. Appending, rather than adding
// strings, also keeps GCC 12 from a false -Wrestrict warning at -O2.
void append_frame_line(std::string& out, char left, std::string_view inside,
                       char right) {
  out.push_back('\n');
  out.append(kFrameColour);
  out.push_back(left);
  out.append(inside);
  out.push_back(right);
  out.append(kResetColour);
}

void append_content_line(std::string& out, std::string_view text) {
  append_frame_line(out, '\xB3', centre_text(text, kInnerWidth), '\xB3');
}

}  // namespace

std::string centre_text(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  const std::size_t left = (width - text.size()) / 2;
  std::string centred;
  centred.reserve(width);
  centred.append(left, ' ');
  centred.append(text);
  centred.resize(width, ' ');
  return centred;
}

std::string banner_text() {
  constexpr std::string_view kClearScreen = "\x1b[2J\n";
  constexpr std::size_t kLines = 8;
  constexpr std::size_t kLineBytes =
      1 + kFrameColour.size() + 1 + kInnerWidth + 1 + kResetColour.size();
  const std::string rule(kInnerWidth, '\xCD');
  std::string out;
  out.reserve(kClearScreen.size() + kLines * kLineBytes);
  out.append(kClearScreen);
  append_frame_line(out, '\xD5', rule, '\xB8');
  append_content_line(out, log_format::kProgramVersion);
  append_content_line(out, "Last Caller Transfer");
  append_content_line(out, "For Spitfire BBS Systems");
  append_content_line(out, "");
  append_content_line(out, "Caller data to FrontDoor");
  append_content_line(out, "One run per call, no dialogue");
  append_frame_line(out, '\xD4', rule, '\xBE');
  return out;
}

}  // namespace vornakel
