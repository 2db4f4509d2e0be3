#include "run/banner.h"

namespace vornakel {

namespace {

constexpr std::size_t kInnerWidth = 32;
constexpr std::string_view kFrameColour = "\x1b[1;37;44m";
constexpr std::string_view kResetColour = "\x1b[0;37;40m";

std::string frame_line(char left, std::string_view inside, char right) {
  std::string line(kFrameColour);
  line.push_back(left);
  line.append(inside);
  line.push_back(right);
  line.append(kResetColour);
  return line;
}

std::string content_line(std::string_view text) {
  return "\n" + frame_line('\xB3', centre_text(text, kInnerWidth), '\xB3');
}

}  // namespace

std::string centre_text(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  const std::size_t left = (width - text.size()) / 2;
  const std::size_t right = width - text.size() - left;
  return std::string(left, ' ') + std::string(text) + std::string(right, ' ');
}

std::string banner_text() {
  const std::string rule(kInnerWidth, '\xCD');
  std::string out = "\x1b[2J";
  out += "\n\n" + frame_line('\xD5', rule, '\xB8');
  out += content_line("VORNAKEL v1.00");
  out += content_line("Last Caller Transfer");
  out += content_line("For Spitfire BBS Systems");
  out += content_line("");
  out += content_line("Caller data to FrontDoor");
  out += content_line("Free software, no warranty");
  out += "\n" + frame_line('\xD4', rule, '\xBE');
  return out;
}

}  // namespace vornakel
