// Replies of the players: the s-expression reader and the commands the server understands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

// a reply that is not well formed, or a known command with unusable arguments; the player is dropped
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// one expression: a word, or a parenthesised list of expressions
struct Expression {
  std::string word;               // a word (when `items` is empty and `is_list` is false)
  std::vector<Expression> items;  // a list's items; the first is its name
  bool is_list = false;
};

// read a text as a sequence of expressions "(...)"; a word outside parentheses, an unbalanced parenthesis,
// "()" , a control character or nesting deeper than 32 is BadInput naming the offset
std::vector<Expression> read_expressions(std::string_view text);

// "(init <model> <team> <number>)"
struct InitCommand {
  std::string model;
  std::string team;
  std::int64_t number = 0;
};
// "(beam <x> <y> <theta>)": position [m] and heading [deg] in the team's own frame
struct BeamCommand {
  double x = 0.0;
  double y = 0.0;
  double theta = 0.0;  // [deg]
};
// "(<motor> <position> <velocity> <kp> <kd> <torque>)" for one of the 23 server motor names
struct MotorCommand {
  int joint = 0;          // joint index, 0 to 22
  double position = 0.0;  // [deg]
  double velocity = 0.0;  // [deg/s]
  double kp = 0.0;
  double kd = 0.0;
  double torque = 0.0;
  bool integer_gains = false;  // kp and kd both written without decimal point or exponent
};
// any other command name; ignored
struct UnknownCommand {
  std::string name;
};
using Command = std::variant<InitCommand, BeamCommand, MotorCommand, UnknownCommand>;

// the most commands one reply may hold: a robot has 23 joints and one beam, and a reply of more (1 MiB of "(a)"
// holds 349,525) would cost the game its pace just to be read
inline constexpr std::size_t MAX_REPLY_COMMANDS = 1024;

// the commands of one reply, in order; BadInput when it is not well formed, holds more than
// MAX_REPLY_COMMANDS commands (found without reading further), or a known command has the wrong number of
// arguments, a non-numeric or non-finite number
std::vector<Command> parse_reply(std::string_view text);

// joint index of a server motor name ("he1" -> 0), or -1
int joint_of_motor(std::string_view name);

}  // namespace sim
