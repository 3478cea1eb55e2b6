// Tests the number text form of command texts: integers, shortest doubles, notation switch.
#include "action/number_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace {

struct TextCase {
  Number value;
  const char* text;
  // Lets gtest show a failing row by its expected text.
  friend std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.text; }
};

class NumberTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTable, WritesTheExpectedText) { EXPECT_EQ(number_text(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Examples, NumberTextTable,
                         ::testing::Values(TextCase{std::int64_t{-26}, "-26"}, TextCase{std::int64_t{0}, "0"},
                                           TextCase{std::int64_t{40}, "40"}, TextCase{std::int64_t{30}, "30"},
                                           TextCase{30.0, "30.0"}, TextCase{120.0, "120.0"}, TextCase{0.0, "0.0"},
                                           TextCase{-0.0, "-0.0"}, TextCase{0.00001, "1e-05"},
                                           TextCase{2.5e-05, "2.5e-05"}, TextCase{1e16, "1e+16"},
                                           TextCase{1234.5, "1234.5"}, TextCase{3 * 1.1, "3.3000000000000003"},
                                           TextCase{50 * 1.1, "55.00000000000001"},
                                           TextCase{1.5 * 1.2, "1.7999999999999998"}, TextCase{100 * 1.2, "120.0"},
                                           TextCase{0.0001, "0.0001"}, TextCase{0.00012345, "0.00012345"},
                                           TextCase{9999999999999998.0, "9999999999999998.0"}, TextCase{0.25, "0.25"},
                                           TextCase{-22.91831180523293, "-22.91831180523293"}, TextCase{1e22, "1e+22"},
                                           TextCase{1.5e-300, "1.5e-300"}, TextCase{5e-324, "5e-324"},
                                           TextCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
                                           TextCase{std::numeric_limits<double>::infinity(), "inf"},
                                           TextCase{-std::numeric_limits<double>::infinity(), "-inf"},
                                           TextCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"}));

// the digits of a text without sign, point, exponent and leading zeros
std::string significant_digits(const std::string& text) {
  // Reduces both notations to the same digits: "120.0" collects 1200 and trims to "12", and
  // "1.2e+02" stops at the 'e' and also gives "12".
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  const auto first = digits.find_first_not_of('0');
  // A text of zeros only yields the empty string.
  digits = first == std::string::npos ? "" : digits.substr(first);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

// Every text reads back to its double, uses the notation its magnitude calls for, and has no
// more significant digits than the shortest round-trip form.
TEST(NumberText, RandomDoublesRoundTripInTheShortestForm) {
  // The fixed seed repeats the same number sequence on each run, so a failure can be reproduced.
  std::mt19937_64 generator(20261218);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_real_distribution<double> exponent(-8.0, 20.0);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  for (int i = 0; i < 400000; ++i) {
    double value;
    // Even rounds take raw bit patterns, which reach the whole exponent range; odd rounds draw
    // magnitudes up to 1e20, concentrating on the region around both notation switches.
    if (i % 2 == 0) {
      const std::uint64_t raw = bits(generator);
      std::memcpy(&value, &raw, sizeof value);
      // NaN would fail the equality check below, and zero would break the notation rule: its
      // magnitude is under 1e-4, yet it is written "0.0".
      if (!std::isfinite(value) || value == 0.0) continue;
    } else {
      value = mantissa(generator) * std::pow(10.0, exponent(generator));
    }
    const std::string text = number_text(value);
    double back = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
    // from_chars stops at the first character it cannot use, so reaching the end proves the whole
    // text is a number.
    ASSERT_EQ(parsed.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(back, value) << text;
    const double magnitude = std::fabs(value);
    const bool positional = magnitude >= 1e-4 && magnitude < 1e16;
    ASSERT_EQ(text.find('e') == std::string::npos, positional) << text;
    // The point tells a double from an integer: 30.0 against 30.
    if (positional) {
      ASSERT_NE(text.find('.'), std::string::npos) << text;
    }
    // to_chars without a precision gives the shortest round-trip form, at most 24 characters for a
    // double, so 40 bytes suffice.
    char shortest[40];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
    // Only digits are compared, since the reference is always scientific while the text may be
    // positional.
    ASSERT_EQ(significant_digits(text), significant_digits(std::string(shortest, end))) << text;
  }
}

}  // namespace
