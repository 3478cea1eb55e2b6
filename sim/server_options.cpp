#include "sim/server_options.hpp"

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <utility>

#include "sim/field/field.hpp"

namespace sim {

namespace {

constexpr std::array LYING_POSTURES{Posture::ON_BACK, Posture::ON_FRONT, Posture::ON_LEFT_SIDE, Posture::ON_RIGHT_SIDE};

// "N:back", "N:front", "N:left" or "N:right" (the side it lies on), N a player number from 1 to 7; an empty text
// is returned when it reads, else the error
std::string read_lying(const std::string& text, LyingStart& start) {
  const auto colon = text.find(':');
  const std::string posture = colon == std::string::npos ? "" : text.substr(colon + 1);
  const std::string number = text.substr(0, colon);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), start.number);
  const auto known =
      std::find_if(LYING_POSTURES.begin(), LYING_POSTURES.end(), [&](Posture p) { return posture == posture_word(p); });
  if (colon == std::string::npos || error != std::errc() || end != number.data() + number.size() ||
      known == LYING_POSTURES.end())
    return "--lying " + text + ": should be NUMBER:back, NUMBER:front, NUMBER:left or NUMBER:right";
  if (start.number < 1 || start.number > 7) return "--lying " + text + ": the player number should be 1 to 7";
  start.posture = *known;
  return "";
}

// a number that is not NaN (CLI11's ranges let NaN through: it compares false with both ends)
const CLI::Validator NOT_NAN(
    [](std::string& text) {
      double value = 0.0;
      return CLI::detail::lexical_cast(text, value) && std::isnan(value) ? std::string("not a number") : std::string();
    },
    "", "NOT_NAN");

constexpr double MOST_GAME_SECONDS = ServerOptions::MOST_GAME_SECONDS;
// the longest wall-time wait the options take: beyond it the run would never wait
constexpr double MOST_WAIT_SECONDS = 3600.0;
// [m] the ball starts on the field or its border, 3 m wide round the lines
constexpr double BALL_MOST_X = FIELD_HALF_LENGTH + 3.0;
constexpr double BALL_MOST_Y = FIELD_HALF_WIDTH + 3.0;
static_assert(BALL_MOST_X == 30.5 && BALL_MOST_Y == 21.0, "the --ball help text gives these bounds");

std::string ball_coordinate_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::optional<SimServerOptions> parse_server_command_line(int argc, const char* const* argv, int& exit_status) {
  SimServerOptions options;
  ServerOptions& o = options.server;
  std::pair<double, double> ball{o.ball.x(), o.ball.y()};
  std::vector<std::string> lying;
  CLI::App app{
      "Stand-in soccer simulation server for T1 players: a physics (MuJoCo) or kinematic world, "
      "cycles of 0.02 s.",
      "sim_server"};
  app.add_option("--port", o.port, "TCP port on 127.0.0.1; 0 picks a free port (see the first log line)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_option("--duration", o.duration, "seconds of game time, then the game stops and the server exits; 0: no end")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::Range(0.0, MOST_GAME_SECONDS));
  app.add_option("--reply-timeout", o.reply_timeout, "seconds of wall time a player has for each reply")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::PositiveNumber & CLI::Range(0.0, MOST_WAIT_SECONDS));
  app.add_option("--reply-delay", o.reply_delay,
                 "seconds of wall time each reply is held back after it came before its commands act; with --pace "
                 "real-time, 0.025 makes every reply act two cycles after its message")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::Range(0.0, MOST_WAIT_SECONDS));
  app.add_option("--join-timeout", o.join_timeout,
                 "seconds of wall time for the init after connecting and for the first reply")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::PositiveNumber & CLI::Range(0.0, MOST_WAIT_SECONDS));
  app.add_option("--wait-players", o.wait_players, "players to wait for before the game clock starts")
      ->capture_default_str()
      ->check(CLI::Range(0, 14));
  app.add_option("--cycle-time", o.cycle_time,
                 "least wall time of a lock-step cycle in seconds; 0.02 is real time, 0 runs as fast as the players "
                 "reply")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::Range(0.0, MOST_WAIT_SECONDS));
  std::string loop = "default";
  app.add_option("--loop", loop,
                 "default: every reply is applied one cycle after the message it answers, as the real server's "
                 "default loop; sequential: before the very next step (no latency)")
      ->check(CLI::IsMember({"default", "sequential"}))
      ->capture_default_str();
  std::string pace = "lock-step";
  app.add_option("--pace", pace,
                 "lock-step: each cycle waits for every player's reply (and --cycle-time); real-time: a cycle every "
                 "0.02 s of wall time, taking only the replies that have come by then (a later one acts in a later "
                 "cycle), a player dropped after --reply-timeout without any reply")
      ->check(CLI::IsMember({"lock-step", "real-time"}))
      ->capture_default_str();
  app.add_option("--clock-start", o.clock_start,
                 "seconds on the simulation clock (time (now T)) in the first cycle; it advances 0.02 s every cycle")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::Range(0.0, MOST_GAME_SECONDS));
  app.add_flag("--frozen-play-clock", o.frozen_play_clock,
               "send the play time GS t as 0 throughout, as a server whose play clock never advances");
  app.add_option("--kickoff-time", o.kickoff_time,
                 "seconds of game time in BeforeKickOff, then the game starts with KickOff_Left")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::Range(0.0, MOST_GAME_SECONDS));
  app.add_option("--goal-pause", o.goal_pause, "seconds of game time in Goal_Left / Goal_Right")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::Range(0.0, MOST_GAME_SECONDS));
  app.add_option("--half", o.half, "seconds of play time of the game, then GameOver and the server exits")
      ->capture_default_str()
      ->check(NOT_NAN & CLI::PositiveNumber & CLI::Range(0.0, MOST_GAME_SECONDS));
  app.add_option("--ball", ball,
                 "where the ball lies at the start: X,Y (or X Y) in metres, field frame, on the field or within 3 m "
                 "of its lines (|X| <= 30.5, |Y| <= 21)")
      ->delimiter(',')
      ->capture_default_str();
  app.add_flag("--status", o.status, "print every robot's state on standard output once a second of game time");
  std::string world = "physics";
  app.add_option("--world", world, "the world simulated: physics (MuJoCo) or kinematic (no dynamics, fast)")
      ->check(CLI::IsMember({"physics", "kinematic"}))
      ->capture_default_str();
  app.add_option("--record", options.record,
                 "write the game to FILE, one JSON object per line every 0.1 s of game time")
      ->type_name("FILE");
  app.add_option("--picture", options.picture,
                 "keep a top view of the field in FILE.svg, redrawn every second of game time, with FILE.html "
                 "beside it to watch it in a browser")
      ->type_name("FILE.svg");
  app.add_option("--lying", lying,
                 "NUMBER:back, NUMBER:front, NUMBER:left or NUMBER:right (the side it lies on): at each kick-off, "
                 "lay that player of the left team down where it stands (physics world; repeatable)")
      ->type_name("NUMBER:back|front|left|right");
  CLI::Option* watch =
      app.add_option("--watch", options.watch_port,
                     "serve the game to a browser as it is played: the replay page at http://127.0.0.1:PORT/ (see "
                     "--watch-host), its timeline growing up to now; 0 picks a free port (see the log)")
          ->type_name("PORT")
          ->check(CLI::Range(0, 65535));
  app.add_option("--watch-host", options.watch_host,
                 "the IPv4 address --watch listens on; 0.0.0.0 lets other machines watch")
      ->type_name("ADDRESS")
      ->capture_default_str()
      ->needs(watch);
  app.add_option("--seed", options.seed, "jitter the --lying placements from this seed; 0: no jitter")
      ->capture_default_str();
  app.add_option("--physics-threads", options.physics_threads,
                 "threads of MuJoCo's thread pool stepping the physics world (the same results with any number; "
                 "their workers wait busy, each taking a core while the game runs); 1: the stepping thread alone")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  try {
    app.parse(argc, argv);
    options.world = world == "physics" ? WorldKind::PHYSICS : WorldKind::KINEMATIC;
    o.loop = loop == "default" ? Loop::DEFAULT : Loop::SEQUENTIAL;
    o.pace = pace == "lock-step" ? Pace::LOCK_STEP : Pace::REAL_TIME;
    for (const std::string& text : lying) {
      LyingStart start;
      if (const std::string error = read_lying(text, start); !error.empty()) throw CLI::ValidationError(error);
      options.lying.push_back(start);
    }
    if (!options.lying.empty() && options.world != WorldKind::PHYSICS)
      throw CLI::ValidationError("--lying needs the physics world: robots of the kinematic world cannot lie");
    // a comparison that fails for NaN as well
    if (!(std::abs(ball.first) <= BALL_MOST_X && std::abs(ball.second) <= BALL_MOST_Y))
      throw CLI::ValidationError("--ball " + ball_coordinate_text(ball.first) + "," +
                                 ball_coordinate_text(ball.second) +
                                 ": should be on the field or within 3 m of its lines, |X| <= 30.5 and |Y| <= 21");
    in_addr watch_address{};
    if (::inet_pton(AF_INET, options.watch_host.c_str(), &watch_address) != 1)
      throw CLI::ValidationError("--watch-host " + options.watch_host +
                                 ": should be an IPv4 address such as 127.0.0.1 or 0.0.0.0");
    if (!options.picture.empty() &&
        (options.picture.size() < 5 || options.picture.compare(options.picture.size() - 4, 4, ".svg") != 0))
      throw CLI::ValidationError("--picture " + options.picture + ": the file name should end in .svg");
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    exit_status = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    std::cerr << "sim_server: " << error.what() << "\n"
              << app.help("", CLI::AppFormatMode::Normal) << "Run with --help for more information.\n";
    exit_status = 2;
    return std::nullopt;
  }
  o.ball = {ball.first, ball.second};
  return options;
}

}  // namespace sim
