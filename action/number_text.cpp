/*
 * Turns numbers into command text with std::to_chars, which ignores the locale and writes no
 * terminating zero, so the writers return the end of the text instead. The append functions format
 * into a stack buffer and copy only the used part.
 */
#include "action/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {
char* put_text(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}
}  // namespace

char* write_number(char* p, std::int64_t value) { return std::to_chars(p, p + NUMBER_TEXT_MAX, value).ptr; }

char* write_number(char* p, double value) {
  if (std::isnan(value)) return put_text(p, "nan");
  if (std::isinf(value)) return put_text(p, value < 0 ? "-inf" : "inf");
  // Zero is handled before the magnitude test, which would otherwise send it to scientific form.
  // -0.0 also equals 0.0, so only signbit tells them apart.
  if (value == 0.0) return put_text(p, std::signbit(value) ? "-0.0" : "0.0");
  // the shortest digits that read back to the value: in scientific form ("-1.5e-05") for tiny and huge
  // magnitudes, else positional with at least one digit after the point ("120.0", "0.00012")
  const double magnitude = std::fabs(value);
  // The lower limit also bounds the fixed form: a sign, "0.", three zeros and 17 digits make 23
  // bytes.
  if (magnitude < 1e-4 || magnitude >= 1e16)
    return std::to_chars(p, p + NUMBER_TEXT_MAX, value, std::chars_format::scientific).ptr;
  char* end = std::to_chars(p, p + NUMBER_TEXT_MAX, value, std::chars_format::fixed).ptr;
  // Fixed form gives "120" for 120.0; the suffix keeps it distinct from an integer.
  if (std::memchr(p, '.', static_cast<std::size_t>(end - p)) == nullptr) end = put_text(end, ".0");
  return end;
}

void append_number(std::string& out, std::int64_t value) {
  char buffer[NUMBER_TEXT_MAX];
  out.append(buffer, write_number(buffer, value));
}

void append_number(std::string& out, double value) {
  char buffer[NUMBER_TEXT_MAX];
  out.append(buffer, write_number(buffer, value));
}

void append_number(std::string& out, const Number& value) {
  // v has the exact held type, so this calls the integer or double overload, not itself.
  std::visit([&out](auto v) { append_number(out, v); }, value);
}

std::string number_text(const Number& value) {
  std::string text;
  append_number(text, value);
  return text;
}
