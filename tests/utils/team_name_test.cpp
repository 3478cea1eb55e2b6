// Tests the team-name rule: only names every player reads back as one word are accepted.
#include "utils/team_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameRow {
  const char* name;
  std::string team;
  std::string fault;  // "" when accepted
  friend void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name; }
};

class TeamName : public ::testing::TestWithParam<NameRow> {};

TEST_P(TeamName, IsAcceptedOrRefusedWithTheReason) { EXPECT_EQ(team_name_fault(GetParam().team), GetParam().fault); }

const std::string RULE = "; a team name is 1 to 64 printable ASCII characters without blanks, parentheses or quotes";

INSTANTIATE_TEST_SUITE_P(Cases, TeamName,
                         ::testing::Values(NameRow{"plain", "Tavrelings", ""}, NameRow{"one_byte", "x", ""},
                                           NameRow{"punctuation_and_digits", "T1-team_2.0+~!", ""},
                                           NameRow{"sixty_four_bytes", std::string(64, 'a'), ""},
                                           NameRow{"sixty_five_bytes", std::string(65, 'a'), "it has 65 bytes" + RULE},
                                           NameRow{"empty", "", "it is empty" + RULE},
                                           NameRow{"byte_ff", "Bad\xff", "byte 3 is 0xFF" + RULE},
                                           // U+00A0, a blank to the player's parser
                                           NameRow{"no_break_space",
                                                   "A\xc2\xa0"
                                                   "B",
                                                   "byte 1 is 0xC2" + RULE},
                                           NameRow{"two_double_quotes", "\"\"", "byte 0 is 0x22" + RULE},
                                           NameRow{"single_quote", "O'Neil", "byte 1 is 0x27" + RULE},
                                           NameRow{"parenthesis", "a(b", "byte 1 is 0x28" + RULE},
                                           NameRow{"blank", "a b", "byte 1 is 0x20" + RULE},
                                           NameRow{"escape", "a\x1b", "byte 1 is 0x1B" + RULE},
                                           NameRow{"delete", "a\x7f", "byte 1 is 0x7F" + RULE}),
                         [](const ::testing::TestParamInfo<NameRow>& row) { return std::string(row.param.name); });

}  // namespace
