#include "agent/command_line.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "utils/team_name.hpp"

namespace {
// a number that is not an infinity or not-a-number
const CLI::Validator FINITE_NUMBER(
    [](std::string& text) {
      double value = 0;
      if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value))
        return "'" + text + "' is not a finite number";
      return std::string();
    },
    "NUMBER");

// a team name the server accepts (utils/team_name.hpp)
const CLI::Validator TEAM_NAME([](std::string& name) { return team_name_fault(name); }, "NAME");
}  // namespace

std::optional<PlayerOptions> parse_command_line(int argc, const char* const* argv, int& exit_status) {
  PlayerOptions options;
  CLI::App app{"One player of a T1 humanoid soccer team for the 3D soccer simulation server.", "run_player"};
  app.add_option("--host", options.host, "server host name or dotted IPv4 address")->capture_default_str();
  app.add_option("--port", options.port, "server TCP port")->capture_default_str()->check(CLI::Range(1, 65535));
  app.add_option("-n,--number", options.number, "player id (ex: 1,2,3...)")->required();
  app.add_option("-t,--team", options.team, "team name sent in the init command")
      ->capture_default_str()
      ->check(TEAM_NAME);
  std::vector<double> walk_command;
  app.add_option("--walk-command", walk_command,
                 "evaluation: in play, walk with this motion command VX,VY,WZ (m/s, m/s, rad/s) instead of "
                 "taking a role; beams, gets up and tracks the ball as usual")
      ->delimiter(',')
      ->expected(3)
      ->check(FINITE_NUMBER);
  app.add_option("--tactics", options.tactics,
                 "decision rules: default (push the ball towards the point (7, 0)) or attack (dribble towards the "
                 "opponent goal and shoot in range, the keeper clears, the others wait behind the carrier and block)")
      ->capture_default_str()
      ->check(CLI::IsMember({"default", "attack"}));
  app.add_option("--shoot-range", options.shoot_range,
                 "attacking rules: shoot when the ball is at most this far from the opponent goal's centre (m), "
                 "dribble farther out; a range beyond the field's length shoots from anywhere")
      ->capture_default_str()
      ->check(FINITE_NUMBER)
      ->check(CLI::Range(0.0, 1000.0));
  app.add_flag("--get-up-from-side", options.get_up_from_side,
               "a fallen robot that has lain on its side for 1 s (held there by other robots) plays the get-up "
               "routine of the way it leans, back or front; without it the get-up waits until the robot lies on its "
               "back or front");
  try {
    app.parse(argc, argv);
    if (!walk_command.empty()) options.walk_command = {walk_command[0], walk_command[1], walk_command[2]};
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    exit_status = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    std::cerr << "run_player: " << error.what() << "\n"
              << app.help("", CLI::AppFormatMode::Normal) << "Run with --help for more information.\n";
    exit_status = 2;
    return std::nullopt;
  }
  return options;
}
