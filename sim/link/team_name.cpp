#include "sim/link/team_name.hpp"

namespace sim {

std::string team_name_fault(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.size() > MAX_TEAM_NAME)
    return "it has " + std::to_string(name.size()) + " bytes, at most " + std::to_string(MAX_TEAM_NAME) + " accepted";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool printable = c > 0x20 && c < 0x7F;
    if (!printable || c == '(' || c == ')' || c == '"' || c == '\'') {
      constexpr const char* DIGITS = "0123456789ABCDEF";
      return std::string("byte ") + std::to_string(i) + " is 0x" + DIGITS[c >> 4] + DIGITS[c & 0xF] +
             "; a team name is printable ASCII without blanks, parentheses or quotes";
    }
  }
  return "";
}

}  // namespace sim
