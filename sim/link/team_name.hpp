// The rule for the team names the server accepts: what every player can read back as one word of a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// the longest team name accepted
inline constexpr std::size_t MAX_TEAM_NAME = 64;  // [bytes]

// why a team name is refused, or "" when it is accepted: 1 to MAX_TEAM_NAME bytes of printable ASCII
// (0x21..0x7E) without parentheses or quotes
std::string team_name_fault(std::string_view name);

}  // namespace sim
