#include <string_view>

#include "common/log_format.h"
#include "run/run.h"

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

// `text` centred in `width` columns: the spare blanks split evenly, the odd
// one going to the right. Text wider than `width` is returned unchanged.
std::string centre_text(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  std::string centred((width - text.size()) / 2, ' ');
  centred.append(text);
  centred.resize(width, ' ');
  return centred;
}

}  // namespace

std::string banner_text() {
  constexpr std::string_view kLines[] = {
      log_format::kProgramVersion, "Last Caller Transfer",
      "For Spitfire BBS Systems",  "",
      "Caller data to FrontDoor",  "One run per call, no dialogue"};
  const std::string rule(kInnerWidth, '\xCD');
  std::string out = "\x1b[2J\n";  // clears the screen
  append_frame_line(out, '\xD5', rule, '\xB8');
  for (std::string_view text : kLines) {
    append_frame_line(out, '\xB3', centre_text(text, kInnerWidth), '\xB3');
  }
  append_frame_line(out, '\xD4', rule, '\xBE');
  return out;
}

}  // namespace vornakel
