// Tests the sim_server program: its command line, its end by duration and by signal, a goal from the
// ball option in either world, the record, the field picture, robots laid down at kick-off, and teams of
// run_player processes playing against it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/game/camera.hpp"
#include "tests/support/frame_client.hpp"
#include "tests/support/json_reading.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;

const std::string SIM_SERVER = SIM_SERVER_PATH;

// the port of a server's first log line "[INFO] listening on 127.0.0.1:<port>"
int listening_port(ChildProcess& server) {
  // the second line is logged right after the first: once it shows, the first is whole
  if (!server.wait_for_err("waiting for", 10s)) return -1;
  const std::string& err = server.err_so_far();
  const std::string marker = "[INFO] listening on 127.0.0.1:";
  if (err.rfind(marker, 0) != 0) return -1;
  return std::stoi(err.substr(marker.size()));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// players 1 to count of the home team, connected to the server at port
std::vector<std::unique_ptr<ChildProcess>> start_home_team(int count, int port) {
  std::vector<std::unique_ptr<ChildProcess>> players;
  for (int number = 1; number <= count; ++number)
    players.push_back(std::make_unique<ChildProcess>(
        run_player_path(),
        std::vector<std::string>{"-n", std::to_string(number), "-t", "Tavrelings", "--port", std::to_string(port)}));
  return players;
}

// a folder of its own for one test's files, removed at the end
struct ScratchFolder {
  explicit ScratchFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// a player (team, number) played by the test: registers, then answers every message with an empty reply
struct TestPlayer {
  std::string team;
  int number;
};

// a test player's reply to its message of a cycle
using ReplyScript = std::function<std::string(const TestPlayer& player, int cycle, const std::string& message)>;

// run sim_server with these arguments and test players answering (empty replies, or by `script`) until it
// closes their links
ProcessResult run_with_players(std::vector<std::string> arguments, const std::vector<TestPlayer>& team,
                               const ReplyScript& script = {}) {
  arguments.insert(arguments.end(),
                   {"--port", "0", "--cycle-time", "0", "--wait-players", std::to_string(team.size())});
  ChildProcess server(SIM_SERVER, arguments);
  const int port = listening_port(server);
  if (port <= 0) return server.wait(10s);
  std::vector<std::unique_ptr<FrameClient>> clients;
  for (const TestPlayer& player : team) {
    clients.push_back(std::make_unique<FrameClient>(port));
    clients.back()->send_frame("(init T1 " + player.team + " " + std::to_string(player.number) + ")");
  }
  // the server sends every message of a cycle before it waits for the replies
  for (int cycle = 0, open = 1; open; ++cycle) {
    for (std::size_t k = 0; k < clients.size(); ++k) {
      const auto message = clients[k]->receive_frame(20s);
      if (!message)
        open = 0;
      else
        clients[k]->send_frame(script ? script(team[k], cycle, *message) : "");
    }
  }
  return server.wait(20s);
}

// the rotation matrix of a record's "quat"
Eigen::Matrix3d rotation_of(const JsonValue& robot) {
  const std::vector<double> q = robot.at("quat").numbers();
  return quat_to_R({q.at(0), q.at(1), q.at(2), q.at(3)});
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
};

class CommandLine : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLine, UsageErrorEndsWithStatus2) {
  const ProcessResult result = ChildProcess(SIM_SERVER, GetParam().arguments).wait(10s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(contains(result.err, "sim_server: ")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        UsageCase{"unknown_option", {"--speed", "3"}}, UsageCase{"port_not_a_number", {"--port", "x"}},
        UsageCase{"port_too_large", {"--port", "70000"}}, UsageCase{"negative_duration", {"--duration", "-1"}},
        UsageCase{"zero_reply_timeout", {"--reply-timeout", "0"}}, UsageCase{"ball_one_value", {"--ball", "1"}},
        UsageCase{"ball_three_values", {"--ball", "1,2,3"}}, UsageCase{"positional_argument", {"extra"}},
        UsageCase{"unknown_world", {"--world", "fluid"}},
        UsageCase{"lying_in_the_kinematic_world", {"--world", "kinematic", "--lying", "3:back"}},
        UsageCase{"lying_on_no_known_side", {"--lying", "3:side"}}, UsageCase{"lying_number_8", {"--lying", "8:front"}},
        UsageCase{"picture_not_svg", {"--picture", "field.png"}}, UsageCase{"unknown_loop", {"--loop", "parallel"}},
        UsageCase{"unknown_pace", {"--pace", "fast"}}, UsageCase{"clock_start_nan", {"--clock-start", "nan"}},
        UsageCase{"clock_start_negative", {"--clock-start", "-1"}},
        UsageCase{"clock_start_beyond_a_million", {"--clock-start", "1e7"}},
        UsageCase{"duration_beyond_a_million", {"--duration", "1e300"}},
        UsageCase{"duration_nan", {"--duration", "nan"}},
        UsageCase{"reply_timeout_beyond_an_hour", {"--reply-timeout", "1e10"}},
        UsageCase{"reply_timeout_nan", {"--reply-timeout", "nan"}},
        UsageCase{"join_timeout_beyond_an_hour", {"--join-timeout", "1e10"}},
        UsageCase{"join_timeout_infinite", {"--join-timeout", "inf"}},
        UsageCase{"cycle_time_beyond_an_hour", {"--cycle-time", "1e10"}},
        UsageCase{"kickoff_time_beyond_a_million", {"--kickoff-time", "1e300"}},
        UsageCase{"goal_pause_nan", {"--goal-pause", "nan"}}, UsageCase{"half_beyond_a_million", {"--half", "1e300"}},
        UsageCase{"ball_x_nan", {"--ball", "nan,0"}}, UsageCase{"ball_beyond_the_field", {"--ball", "1e300,0"}},
        UsageCase{"ball_beyond_the_side_line", {"--ball", "0,21.5"}},
        UsageCase{"watch_port_too_large", {"--watch", "65536"}}, UsageCase{"watch_port_negative", {"--watch", "-1"}},
        UsageCase{"watch_port_not_a_number", {"--watch", "http"}},
        UsageCase{"watch_host_a_name", {"--watch", "0", "--watch-host", "localhost"}},
        UsageCase{"watch_host_without_watch", {"--watch-host", "0.0.0.0"}},
        UsageCase{"no_physics_threads", {"--physics-threads", "0"}},
        UsageCase{"physics_threads_beyond_64", {"--physics-threads", "65"}},
        UsageCase{"physics_threads_not_whole", {"--physics-threads", "1.5"}}),
    [](const auto& row) { return row.param.name; });

TEST(CommandLineHelp, ListsTheOptions) {
  const ProcessResult result = ChildProcess(SIM_SERVER, {"--help"}).wait(10s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  for (const char* option : {"--port",
                             "--duration",
                             "--reply-timeout",
                             "--join-timeout",
                             "--wait-players",
                             "--cycle-time",
                             "--kickoff-time",
                             "--goal-pause",
                             "--ball",
                             "--status",
                             "--world",
                             "--record",
                             "--picture",
                             "--lying",
                             "--seed",
                             "--loop",
                             "--pace",
                             "--clock-start",
                             "--frozen-play-clock",
                             "--watch",
                             "--watch-host",
                             "--physics-threads"})
    EXPECT_TRUE(contains(result.out, option)) << option << " missing in:\n" << result.out;
}

// A server started without any way to see the game says how to watch it, after its first line (the port,
// which the scripts read); with a live view it gives the view's address
struct WatchHintCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* line;  // the log's second line begins so
};

void PrintTo(const WatchHintCase& row, std::ostream* out) { *out << row.name; }

class WatchHint : public ::testing::TestWithParam<WatchHintCase> {};

TEST_P(WatchHint, FollowsTheListeningLine) {
  std::vector<std::string> arguments = {"--port", "0", "--wait-players", "0", "--cycle-time", "0", "--duration", "0.1"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ProcessResult result = ChildProcess(SIM_SERVER, arguments).wait(20s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  ASSERT_EQ(result.err.rfind("[INFO] listening on 127.0.0.1:", 0), 0u) << result.err;
  const std::string second = result.err.substr(result.err.find('\n') + 1);
  EXPECT_EQ(second.rfind(GetParam().line, 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchHint,
    ::testing::Values(WatchHintCase{"nothing", {}, "[INFO] to watch the game, run with --watch PORT and open"},
                      WatchHintCase{"status", {"--status"}, "[INFO] field 55 x 36 m"},
                      WatchHintCase{"watch", {"--watch", "0"}, "[INFO] watch the game in a browser: http://127.0.0.1:"},
                      WatchHintCase{"watch_all_addresses",
                                    {"--watch", "0", "--watch-host", "0.0.0.0"},
                                    "[INFO] watch the game in a browser: http://0.0.0.0:"}),
    [](const auto& row) { return row.param.name; });

// A ball put beyond the right goal line scores for the left team at kick-off; after the goal pause the
// ball is back on the centre spot and the game kicks off again. In either world, the ball given as X,Y or X Y.
struct GoalCase {
  const char* name;
  std::vector<std::string> arguments;
};

class BallOption : public ::testing::TestWithParam<GoalCase> {};

TEST_P(BallOption, GivesAGoalAndAKickOffAgain) {
  std::vector<std::string> arguments = {"--port",     "0",    "--wait-players", "0",   "--cycle-time", "0",
                                        "--duration", "15.4", "--kickoff-time", "0.1", "--goal-pause", "0.1"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ProcessResult result = ChildProcess(SIM_SERVER, arguments).wait(60s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // the untouched kick-off lasts 15 s, then the ball lying in the goal counts
  for (const char* line :
       {"t 0.10: play mode BeforeKickOff -> KickOff_Left", "t 15.10: play mode KickOff_Left -> PlayOn",
        "t 15.10: play mode PlayOn -> Goal_Left", "t 15.10: goal for left (the left team), score 1:0",
        "t 15.20: play mode Goal_Left -> KickOff_Right", "summary: 770 cycles, 15.40 s of game time"})
    EXPECT_TRUE(contains(result.err, line)) << line << " missing in:\n" << result.err;
}

// in the physics world the ball lies inside the goal, in front of its back 1 m behind the line x = 27.5
INSTANTIATE_TEST_SUITE_P(Cases, BallOption,
                         ::testing::Values(GoalCase{"physics_comma", {"--ball", "28,0"}},
                                           GoalCase{"physics_space", {"--world", "physics", "--ball", "28", "0"}},
                                           GoalCase{"kinematic_space", {"--world", "kinematic", "--ball", "28.2", "0"}},
                                           GoalCase{"kinematic_comma", {"--world", "kinematic", "--ball", "28.2,1.5"}}),
                         [](const auto& row) { return row.param.name; });

TEST(SimServer, SignalEndsTheRunWithItsSummary) {
  ChildProcess server(SIM_SERVER, {"--port", "0", "--wait-players", "1"});
  ASSERT_GT(listening_port(server), 0) << server.err_so_far();
  server.send_signal(SIGTERM);
  const ProcessResult result = server.wait(10s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 128 + SIGTERM);
  EXPECT_TRUE(contains(result.err, "game interrupted")) << result.err;
  EXPECT_TRUE(contains(result.err, "summary: 0 cycles")) << result.err;
}

// Seven players of the home team for 300 cycles in the kinematic world (the protocol, fast): all registered on the
// left, none dropped, every cycle with exactly one well-formed reply from each (the server drops a player for anything
// else).
TEST(SimServerWithTeam, SevenPlayersAnswerEveryCycleToTheEnd) {
  ChildProcess server(
      SIM_SERVER, {"--world", "kinematic", "--port", "0", "--duration", "6", "--wait-players", "7", "--cycle-time", "0",
                   "--kickoff-time", "1", "--reply-timeout", "5", "--join-timeout", "30"});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  const auto players = start_home_team(7, port);

  const ProcessResult result = server.wait(90s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(contains(result.err, "[WARNING]")) << result.err;
  for (int number = 1; number <= 7; ++number) {
    const std::string name = "Tavrelings " + std::to_string(number);
    EXPECT_TRUE(contains(result.err, "registered " + name + " from")) << result.err;
    EXPECT_TRUE(contains(result.err, "player " + name + ": 300 messages, 300 replies")) << result.err;
  }
  EXPECT_TRUE(contains(result.err, "t 1.00: play mode BeforeKickOff -> KickOff_Left")) << result.err;
  EXPECT_TRUE(contains(result.err,
                       "summary: 300 cycles, 6.00 s of game time; players 7 registered, 7 playing at the end, "
                       "0 dropped, 0 turned away; messages 2100, replies 2100; "
                       "cycles with one reply from every player 300 of 300"))
      << result.err;

  // every player kept going until the server closed the link at the end of the game
  for (auto& player : players) {
    const ProcessResult ended = player->wait(20s);
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.exit_status, 1);
    EXPECT_EQ(ended.err.rfind("[ERROR] ConnectionReset: ", 0), 0u) << ended.err;
  }
}

// The record: a line every 0.1 s of game time with the game state and each robot's torso and joints; the picture
// of the last second beside its page.
TEST(SimServerFiles, RecordAndPictureOfAPhysicsGame) {
  ScratchFolder folder("sim_server_record");
  const ProcessResult result =
      run_with_players({"--duration", "1", "--kickoff-time", "0.2", "--record", (folder.path / "game.jsonl").string(),
                        "--picture", (folder.path / "field.svg").string()},
                       {{"Tavrelings", 1}, {"Others", 2}});
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(contains(result.err, "[WARNING]")) << result.err;

  const std::vector<std::string> lines = lines_of(folder.path / "game.jsonl");
  // 50 cycles, a line every fifth: t = 0.1, 0.2, ... 1.0
  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    const JsonValue record = read_json(lines[k]);
    EXPECT_NEAR(record.at("t").number, 0.1 * static_cast<double>(k + 1), 1e-9);
    // nobody touches the ball: the kick-off lasts to the end
    EXPECT_EQ(record.at("pm").text, k == 0 ? "BeforeKickOff" : "KickOff_Left");
    EXPECT_EQ(record.at("score").numbers(), (std::vector<double>{0, 0}));
    EXPECT_EQ(record.at("ball").numbers().size(), 3u);
    const auto& robots = record.at("robots").items;
    ASSERT_EQ(robots.size(), 2u);
    EXPECT_EQ(robots[0].at("team").text, "Tavrelings");
    EXPECT_EQ(robots[0].at("number").number, 1);
    EXPECT_EQ(robots[1].at("team").text, "Others");
    EXPECT_EQ(robots[1].at("number").number, 2);
    for (const JsonValue& robot : robots) {
      EXPECT_EQ(robot.at("pos").numbers().size(), 3u);
      const std::vector<double> q = robot.at("quat").numbers();
      ASSERT_EQ(q.size(), 4u);
      EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-9);
      EXPECT_EQ(robot.at("fallen").kind, JsonValue::Kind::BOOLEAN);
      // fallen is the torso below 0.3 m
      EXPECT_EQ(robot.at("fallen").boolean, robot.at("pos").numbers()[2] < 0.3);
      EXPECT_EQ(robot.at("joints").numbers().size(), 23u);
    }
    // each robot waits by its own half's touch line: the right team's beside the positive x half
    EXPECT_LT(robots[0].at("pos").numbers()[0], 0);
    EXPECT_GT(robots[1].at("pos").numbers()[0], 0);
  }

  const std::string svg = text_of(folder.path / "field.svg");
  // the last picture marks the end of the game
  EXPECT_TRUE(contains(svg, ">t 1.00  |  KickOff_Left  |  Tavrelings 0 : 0 Others  |  GAME OVER</text>")) << svg;
  EXPECT_TRUE(contains(svg, ">1</text>"));
  EXPECT_TRUE(contains(svg, ">2</text>"));
  EXPECT_TRUE(contains(text_of(folder.path / "field.html"), "src=\"field.svg\""));
}

// --lying lays the named robots of the left team down at kick-off; a seed jitters the placement the same
// way every time
TEST(SimServerLying, RobotsLieOnBackAndFrontFromKickOff) {
  ScratchFolder folder("sim_server_lying");
  const auto run = [&](const std::string& seed, const std::string& record) {
    return run_with_players({"--duration", "0.6", "--kickoff-time", "0.2", "--lying", "1:back", "--lying", "2:front",
                             "--seed", seed, "--record", (folder.path / record).string()},
                            {{"Tavrelings", 1}, {"Tavrelings", 2}, {"Others", 1}});
  };
  const ProcessResult exact = run("0", "exact.jsonl");
  ASSERT_TRUE(exact.exited);
  EXPECT_EQ(exact.exit_status, 0) << exact.err;
  EXPECT_TRUE(contains(exact.err, "[INFO] t 0.20: Tavrelings 1 laid on its back at x ")) << exact.err;
  EXPECT_TRUE(contains(exact.err, "[INFO] t 0.20: Tavrelings 2 laid on its front at x ")) << exact.err;
  EXPECT_FALSE(contains(exact.err, "Others 1 laid"));
  const std::vector<std::string> lines = lines_of(folder.path / "exact.jsonl");
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t k = 2; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    const JsonValue record = read_json(lines[k]);
    const auto& robots = record.at("robots").items;
    ASSERT_EQ(robots.size(), 3u);
    // the torso's x axis in the field frame is column 0: up on the back, down on the front
    EXPECT_GT(rotation_of(robots[0])(2, 0), 0.8);
    EXPECT_LT(rotation_of(robots[1])(2, 0), -0.8);
    EXPECT_TRUE(robots[0].at("fallen").boolean);
    EXPECT_TRUE(robots[1].at("fallen").boolean);
  }

  const auto placements = [](const std::string& err) {
    std::string laid;
    for (std::istringstream text(err); std::getline(text, laid);)
      if (contains(laid, "Tavrelings 1 laid")) return laid;
    return std::string();
  };
  const std::string seed_5 = placements(run("5", "a.jsonl").err);
  EXPECT_EQ(placements(run("5", "b.jsonl").err), seed_5);
  EXPECT_NE(placements(run("6", "c.jsonl").err), seed_5);
  EXPECT_NE(placements(exact.err), seed_5);
}

// A few run_player processes against the physics world for a few seconds: no warnings, every reply in time.
TEST(SimServerWithTeam, ThreePlayersPlayInThePhysicsWorld) {
  ScratchFolder folder("sim_server_physics_team");
  ChildProcess server(SIM_SERVER, {"--world", "physics", "--port", "0", "--duration", "4", "--wait-players", "3",
                                   "--cycle-time", "0", "--kickoff-time", "1", "--reply-timeout", "5", "--join-timeout",
                                   "30", "--record", (folder.path / "game.jsonl").string()});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  const auto players = start_home_team(3, port);
  const ProcessResult result = server.wait(90s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(contains(result.err, "[WARNING]")) << result.err;
  EXPECT_FALSE(contains(result.err, "[ERROR]")) << result.err;
  for (int number = 1; number <= 3; ++number)
    EXPECT_TRUE(contains(result.err, "player Tavrelings " + std::to_string(number) + ": 200 messages, 200 replies"))
        << result.err;
  const std::vector<std::string> lines = lines_of(folder.path / "game.jsonl");
  ASSERT_EQ(lines.size(), 40u);
  const JsonValue last = read_json(lines.back());
  EXPECT_EQ(last.at("robots").items.size(), 3u);
  for (auto& player : players) EXPECT_TRUE(player->wait(20s).exited);
}

// The real player laid on its back at kick-off by a server whose play clock never advances (GS t says 0
// throughout, as the real server's present release does), in the default loop: its get-up runs on the
// simulation clock, so it stands again within 10 s and stays up.
TEST(SimServerWithTeam, APlayerLaidDownStandsAgainWhileThePlayClockStandsStill) {
  ScratchFolder folder("sim_server_frozen_clock");
  ChildProcess server(SIM_SERVER, {"--world",
                                   "physics",
                                   "--port",
                                   "0",
                                   "--duration",
                                   "10",
                                   "--wait-players",
                                   "1",
                                   "--cycle-time",
                                   "0",
                                   "--kickoff-time",
                                   "0.2",
                                   "--lying",
                                   "1:back",
                                   "--frozen-play-clock",
                                   "--reply-timeout",
                                   "5",
                                   "--join-timeout",
                                   "30",
                                   "--record",
                                   (folder.path / "game.jsonl").string()});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  const auto players = start_home_team(1, port);
  const ProcessResult result = server.wait(120s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(contains(result.err, "Tavrelings 1 laid on its back")) << result.err;
  const std::vector<std::string> lines = lines_of(folder.path / "game.jsonl");
  ASSERT_EQ(lines.size(), 100u);
  // the last second: upright, the torso at standing height
  for (std::size_t k = 90; k < lines.size(); ++k) {
    const JsonValue robot = read_json(lines[k]).at("robots").items.at(0);
    EXPECT_FALSE(robot.at("fallen").boolean) << lines[k];
    EXPECT_GT(robot.at("pos").numbers()[2], 0.55) << lines[k];
  }
  for (auto& player : players) EXPECT_TRUE(player->wait(20s).exited);
}

// Two teams of the real player, neither named Tavrelings: each goalkeeper knows its side from its own team
// name and heads for its own goal line (the keeper point is 27.5 m behind the centre spot in its team's
// frame, 1.5 m behind its start position); 1 s after the kick-off, before the walk may end in a fall
TEST(SimServerTwoTeams, EachKeeperKeepsItsOwnGoal) {
  ScratchFolder folder("sim_server_two_teams");
  ChildProcess server(
      SIM_SERVER, {"--port", "0", "--duration", "2", "--kickoff-time", "1", "--wait-players", "2", "--cycle-time", "0",
                   "--join-timeout", "30", "--record", (folder.path / "game.jsonl").string()});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  ChildProcess alpha(run_player_path(), {"-n", "1", "-t", "Alpha", "--port", std::to_string(port)});
  ASSERT_TRUE(server.wait_for_err("registered Alpha 1 ", 20s)) << server.err_so_far();
  ChildProcess beta(run_player_path(), {"-n", "1", "-t", "Beta", "--port", std::to_string(port)});
  const ProcessResult result = server.wait(90s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = lines_of(folder.path / "game.jsonl");
  // a line every 0.1 s: t = 2.0 is line 20
  ASSERT_GE(lines.size(), 20u);
  const JsonValue frame = read_json(lines[19]);
  ASSERT_NEAR(frame.at("t").number, 2.0, 1e-9);
  const auto& robots = frame.at("robots").items;
  ASSERT_EQ(robots.size(), 2u);
  EXPECT_EQ(robots[0].at("team").text, "Alpha");
  EXPECT_EQ(robots[1].at("team").text, "Beta");
  // beamed to 26 m from the centre on its own side, then towards its goal line, away from the centre
  EXPECT_LT(robots[0].at("pos").numbers()[0], -26.05) << lines[19];
  EXPECT_GT(robots[1].at("pos").numbers()[0], 26.05) << lines[19];
  EXPECT_TRUE(alpha.wait(20s).exited);
  EXPECT_TRUE(beta.wait(20s).exited);
}

}  // namespace

namespace {

// A game of scripted players: each beams once, then drives the head and the arms from what its message says
// (the angle read, the time), so that the record tells which message a reply answered.
std::string scripted_reply(const TestPlayer& player, int cycle, const std::string& message) {
  if (cycle == 0) return "(beam " + std::to_string(-2 * player.number) + " " + std::to_string(player.number) + " 0)";
  const std::size_t at = message.find("(n q_hj1)(ax ");
  const double yaw = at == std::string::npos ? 0.0 : std::stod(message.substr(at + 13));
  const double wave = 30.0 * std::sin(0.1 * cycle + player.number);
  char reply[160];
  std::snprintf(reply, sizeof reply, "(he1 %.2f 0 20 0.5 0)(lae1 %.2f 0 30 1 0)(rae2 %.2f 5 25 1 0.5)", yaw + 7.0, wave,
                -wave);
  return reply;
}

struct RecordCase {
  const char* name;  // of the record kept in tests/data/records/
  std::vector<std::string> arguments;
};

class SameRecords : public ::testing::TestWithParam<RecordCase> {};

// whether the server's summary says "cycles with one reply from every player N of N"
bool every_cycle_answered(const std::string& log) {
  const std::string key = "cycles with one reply from every player ";
  const std::size_t at = log.find(key);
  if (at == std::string::npos) return false;
  long complete = 0, cycles = 0;
  std::istringstream in(log.substr(at + key.size()));
  std::string of;
  in >> complete >> of >> cycles;
  return in && of == "of" && complete == cycles;
}

// The record of a seeded game of scripted players is the one kept, bit for bit: changes to the server that
// players cannot see leave it as it is. RECORDS_WRITE_DIR=DIR writes the records there instead (to remake
// them with a server whose game is meant to differ).
TEST_P(SameRecords, AsKept) {
  ScratchFolder folder("same_records");
  const std::filesystem::path record = folder.path / "record.jsonl";
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--duration", "1", "--record", record.string(), "--reply-timeout", "10"});
  const std::vector<TestPlayer> team{{"Tavrelings", 1}, {"Tavrelings", 2}, {"Others", 1}, {"Tavrelings", 3}};
  const ProcessResult result = run_with_players(arguments, team, scripted_reply);
  ASSERT_TRUE(result.exited && result.exit_status == 0) << result.err;
  const std::string name = std::string(GetParam().name) + ".jsonl";
  if (const char* out = std::getenv("RECORDS_WRITE_DIR")) {
    std::filesystem::copy_file(record, std::filesystem::path(out) / name,
                               std::filesystem::copy_options::overwrite_existing);
    return;
  }
  const std::string kept = text_of(std::filesystem::path(PLAYER_TEST_DATA_DIR) / "records" / name);
  ASSERT_FALSE(kept.empty());
  // In real time a reply that comes after its cycle acts a cycle later, so such a game is another game: on a
  // machine too busy to answer within 20 ms the comparison says nothing.
  const bool real_time = std::find(arguments.begin(), arguments.end(), "real-time") != arguments.end();
  if (real_time && text_of(record) != kept && !every_cycle_answered(result.err))
    GTEST_SKIP() << "a reply came after its cycle (the machine was too busy): " << result.err;
  EXPECT_TRUE(text_of(record) == kept) << "the record differs from tests/data/records/" << name;
}

INSTANTIATE_TEST_SUITE_P(
    Games, SameRecords,
    ::testing::Values(RecordCase{"kinematic_default_lock_step", {"--world", "kinematic"}},
                      RecordCase{"kinematic_sequential_lock_step", {"--world", "kinematic", "--loop", "sequential"}},
                      RecordCase{"kinematic_default_real_time", {"--world", "kinematic", "--pace", "real-time"}},
                      RecordCase{"kinematic_sequential_real_time",
                                 {"--world", "kinematic", "--loop", "sequential", "--pace", "real-time"}},
                      RecordCase{"physics_default_lock_step", {"--world", "physics"}},
                      RecordCase{"physics_sequential_lock_step", {"--world", "physics", "--loop", "sequential"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
