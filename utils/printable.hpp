// Text for a log line from bytes of any origin (a message from the network, a file name): what a terminal shows
// as it is stays, everything else is written as an escape, so that no byte of the input can move the cursor,
// change colours, end the line or break the terminal's UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/hex.hpp"
#include "utils/utf8.hpp"

namespace printable_detail {

// length of the UTF-8 sequence of a printable character at s[i] (n bytes in all), 0 when there is none:
// malformed sequences (utf8_sequence_length) and the C1 controls U+0080..U+009F
inline std::size_t printable_sequence(const unsigned char* s, std::size_t i, std::size_t n) {
  if (s[i] == 0xC2 && i + 1 < n && s[i + 1] < 0xA0) return 0;  // U+0080..U+009F are controls
  return utf8_sequence_length(s, i, n);
}

}  // namespace printable_detail

// append `bytes` to `out` for a log line: printable ASCII and whole UTF-8 characters as they are; a line break
// (LF, CR) as one blank; a backslash as "\\"; every other byte (controls such as ESC and 0x1C..0x1F, DEL, C1
// controls, bytes that are not UTF-8) as "\xHH"
inline void append_printable(std::string& out, std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (b == '\n' || b == '\r') {
      out += ' ';
      ++i;
      continue;
    }
    if (const std::size_t length = printable_detail::printable_sequence(s, i, n); length != 0) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    out += "\\x";
    append_hex_digits(out, b);
    ++i;
  }
}

// `bytes` as append_printable writes them
inline std::string printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_printable(out, bytes);
  return out;
}
