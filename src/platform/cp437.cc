#include "platform/cp437.h"

#include <array>

namespace vornakel::platform {

namespace {

// The code page 437 bytes 0x80 to 0xFF as UTF-8 (0xFF, the no-break space,
// written as its code point).
constexpr std::array<std::string_view, 128> kHighHalf = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",       // 80
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 88
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",       // 90
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",       // 98
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",       // A0
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",       // A8
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",       // B0
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // B8
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",       // C0
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // C8
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",       // D0
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // D8
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",       // E0
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // E8
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",       // F0
    "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F8
};

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out.append(byte < 0x80 ? std::string_view(&c, 1) : kHighHalf[byte - 0x80u]);
  }
  return out;
}

}  // namespace vornakel::platform
