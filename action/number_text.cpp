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
  if (value == 0.0) return put_text(p, std::signbit(value) ? "-0.0" : "0.0");
  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char buffer[NUMBER_TEXT_MAX];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-4 || magnitude >= 1e16) return put_text(p, std::string_view(buffer, result.ptr));
  // Positional layout of the same digits: value = d0.d1d2... * 10^exponent.
  const char* begin = buffer;
  if (*begin == '-') {
    *p++ = '-';
    ++begin;
  }
  const char* e = static_cast<const char*>(std::memchr(begin, 'e', static_cast<std::size_t>(result.ptr - begin)));
  int exponent = 0;
  std::from_chars(e + 2, result.ptr, exponent);  // to_chars always writes the sign
  if (e[1] == '-') exponent = -exponent;
  char digits[24];
  int n = 0;
  for (const char* q = begin; q < e; ++q)
    if (*q != '.') digits[n++] = *q;
  const auto zeros = [&p](int count) {
    std::memset(p, '0', static_cast<std::size_t>(count));
    p += count;
  };
  if (exponent < 0) {
    p = put_text(p, "0.");
    zeros(-exponent - 1);
    p = put_text(p, std::string_view(digits, static_cast<std::size_t>(n)));
  } else if (exponent >= n - 1) {
    p = put_text(p, std::string_view(digits, static_cast<std::size_t>(n)));
    zeros(exponent - (n - 1));
    p = put_text(p, ".0");
  } else {
    p = put_text(p, std::string_view(digits, static_cast<std::size_t>(exponent + 1)));
    *p++ = '.';
    p = put_text(p, std::string_view(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1)));
  }
  return p;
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
  std::visit([&out](auto v) { append_number(out, v); }, value);
}

std::string number_text(const Number& value) {
  std::string text;
  append_number(text, value);
  return text;
}
