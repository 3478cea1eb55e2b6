#include "sim/server_options.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <utility>

namespace sim {

std::optional<ServerOptions> parse_server_command_line(int argc, const char* const* argv, int& exit_status) {
  ServerOptions o;
  std::pair<double, double> ball{o.ball.x(), o.ball.y()};
  CLI::App app{"Stand-in soccer simulation server for T1 players: kinematic world, lock-step cycles of 0.02 s.",
               "sim_server"};
  app.add_option("--port", o.port, "TCP port on 127.0.0.1; 0 picks a free port (see the first log line)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_option("--duration", o.duration, "seconds of game time, then the game stops and the server exits; 0: no end")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--reply-timeout", o.reply_timeout, "seconds of wall time a player has for each reply")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--join-timeout", o.join_timeout,
                 "seconds of wall time for the init after connecting and for the first reply")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--wait-players", o.wait_players, "players to wait for before the game clock starts")
      ->capture_default_str()
      ->check(CLI::Range(0, 14));
  app.add_option("--cycle-time", o.cycle_time,
                 "least wall time of a cycle in seconds; 0.02 is real time, 0 runs as fast as the players reply")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--kickoff-time", o.kickoff_time, "seconds of game time in BeforeKickOff")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--goal-pause", o.goal_pause, "seconds of game time in Goal_Left / Goal_Right")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--ball", ball, "where the ball lies at the start: X Y in metres, field frame")->capture_default_str();
  app.add_flag("--status", o.status, "print every robot's state on standard output once a second of game time");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    exit_status = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    std::cerr << "sim_server: " << error.what() << "\n" << app.help("", CLI::AppFormatMode::Normal)
              << "Run with --help for more information.\n";
    exit_status = 2;
    return std::nullopt;
  }
  o.ball = {ball.first, ball.second};
  return o;
}

}  // namespace sim
