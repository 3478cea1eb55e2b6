// A byte written as two upper-case hexadecimal digits, for messages that name a byte of bad input.
#pragma once

#include <string>

// append the two digits of `byte` to `out`: 0x1B as "1B"
inline void append_hex_digits(std::string& out, unsigned char byte) {
  constexpr const char* DIGITS = "0123456789ABCDEF";
  out += DIGITS[byte >> 4];
  out += DIGITS[byte & 0xF];
}

// `byte` as "0x" and its two digits: 0xFF as "0xFF"
inline std::string hex_byte(unsigned char byte) {
  std::string out = "0x";
  append_hex_digits(out, byte);
  return out;
}
