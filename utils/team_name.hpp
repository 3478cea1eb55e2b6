// The rule for the team names the server accepts: what every player can read back as one word of a message
// and what keeps the init command one command. The player, the stand-in server and the scripts
// (scripts/lib/team_name.sh, held to this rule by tests/scripts/team_name_lib_test.cpp) all use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/hex.hpp"

// the longest team name accepted
inline constexpr std::size_t MAX_TEAM_NAME = 64;  // [bytes]

// why a team name is refused, or "" when it is accepted: 1 to MAX_TEAM_NAME bytes of printable ASCII
// (0x21..0x7E) without parentheses or quotes. The reason names the first fault, then the rule:
// "it has 65 bytes; a team name is 1 to 64 printable ASCII characters without blanks, parentheses or quotes"
inline std::string team_name_fault(std::string_view name) {
  std::string fault;
  if (name.empty()) fault = "it is empty";
  if (name.size() > MAX_TEAM_NAME) fault = "it has " + std::to_string(name.size()) + " bytes";
  for (std::size_t i = 0; i < name.size() && fault.empty(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool printable = c > 0x20 && c < 0x7F;
    if (!printable || c == '(' || c == ')' || c == '"' || c == '\'')
      fault = "byte " + std::to_string(i) + " is " + hex_byte(c);
  }
  if (fault.empty()) return fault;
  return fault + "; a team name is 1 to " + std::to_string(MAX_TEAM_NAME) +
         " printable ASCII characters without blanks, parentheses or quotes";
}
