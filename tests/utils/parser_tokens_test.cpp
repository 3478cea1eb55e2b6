// Tests how the message parser reads its words: numbers taken on the way through the text, the bytes that end a
// word, and keys that are parentheses.
#include "utils/parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Reading {
  const char* name;
  std::string text;
  std::string expected;  // to_text of the whole message
  friend std::ostream& operator<<(std::ostream& os, const Reading& r) { return os << r.name; }
};

class Words : public ::testing::TestWithParam<Reading> {};

TEST_P(Words, ReadAsTheGeneralRulesSay) {
  EXPECT_EQ(to_text(parse_s_expression(GetParam().text).root()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Words,
    ::testing::Values(
        Reading{"integer", "(a 12)", "{a: 12}"},
        Reading{"leading_zeros", "(a 00012)", "{a: 12}"},
        Reading{"plus_sign", "(a +7)", "{a: 7}"},
        Reading{"negative_decimal", "(a -14.09)", "{a: -14.09}"},
        Reading{"point_first", "(a .5)", "{a: 0.5}"},
        Reading{"point_last", "(a 5.)", "{a: 5.0}"},
        Reading{"exponent", "(a 1e5)", "{a: 1e+05}"},
        // 19 digits read exactly, 21 digits by the general rules: both the nearest double
        Reading{"nineteen_digits", "(a 0.1234567890123456789)", "{a: 0.12345678901234568}"},
        Reading{"twenty_one_digits", "(a 1.00000000000000000001)", "{a: 1.0}"},
        Reading{"int64_max", "(a 9223372036854775807)", "{a: 9223372036854775807}"},
        Reading{"int64_min", "(a -9223372036854775808)", "{a: -9223372036854775808}"},
        Reading{"beyond_int64", "(a 9223372036854775808)", "{a: 9223372036854775808.0}"},
        Reading{"two_points", "(a 1.2.3)", "{a: \"1.2.3\"}"},
        Reading{"digits_then_letters", "(a 12a)", "{a: \"12a\"}"},
        Reading{"sign_inside", "(a 1-2)", "{a: \"1-2\"}"},
        Reading{"sign_alone", "(a -)", "{a: \"-\"}"},
        Reading{"point_alone", "(a .)", "{a: \".\"}"},
        // U+00A0 (C2 A0) and U+3000 (E3 80 80) are white space and end a number; U+00E9 (C3 A9) is part of a word
        Reading{"no_break_space_ends_a_number", "(a 12\xC2\xA0" "5)", "{a: [12, 5]}"},
        Reading{"ideographic_space_ends_a_number", "(a 3.5\xE3\x80\x80-1)", "{a: [3.5, -1]}"},
        Reading{"letter_continues_a_number", "(a 12\xC3\xA9)", "{a: \"12\xC3\xA9\"}"},
        Reading{"nul_byte_inside_a_number", std::string("(a 1\0" "2)", 7), std::string("{a: \"1\0" "2\"}", 10)},
        // "((": the second parenthesis is the key; "()": the closing one is
        Reading{"repeated_opening_parenthesis_keys", "(( 1)(( 2)", "{(: [1, 2]}"},
        Reading{"repeated_closing_parenthesis_keys", "() 1)() 2)(b 3)() 4)", "{): [1, 2, 4], b: 3}"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
