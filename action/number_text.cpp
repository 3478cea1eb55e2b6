#include "action/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

void append_number(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_number(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-4 || magnitude >= 1e16) {
    out.append(buffer, result.ptr);
    return;
  }
  // Positional layout of the same digits: value = d0.d1d2... * 10^exponent.
  const char* begin = buffer;
  if (*begin == '-') {
    out += '-';
    ++begin;
  }
  const char* e = static_cast<const char*>(std::memchr(begin, 'e', static_cast<std::size_t>(result.ptr - begin)));
  int exponent = 0;
  std::from_chars(e + 2, result.ptr, exponent);  // to_chars always writes the sign
  if (e[1] == '-') exponent = -exponent;
  char digits[24];
  int n = 0;
  for (const char* p = begin; p < e; ++p)
    if (*p != '.') digits[n++] = *p;
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (exponent >= n - 1) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    out += ".0";
  } else {
    out.append(digits, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out.append(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
  }
}

void append_number(std::string& out, const Number& value) {
  std::visit([&out](auto v) { append_number(out, v); }, value);
}

std::string number_text(const Number& value) {
  std::string text;
  append_number(text, value);
  return text;
}
