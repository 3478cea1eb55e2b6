// Tests the sim_server program: its command line, its end by duration and by signal, a goal from the
// ball option, and a whole team of run_player processes playing against it.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine,
                         ::testing::Values(UsageCase{"unknown_option", {"--speed", "3"}},
                                           UsageCase{"port_not_a_number", {"--port", "x"}},
                                           UsageCase{"port_too_large", {"--port", "70000"}},
                                           UsageCase{"negative_duration", {"--duration", "-1"}},
                                           UsageCase{"zero_reply_timeout", {"--reply-timeout", "0"}},
                                           UsageCase{"ball_one_value", {"--ball", "1"}},
                                           UsageCase{"positional_argument", {"extra"}}),
                         [](const auto& row) { return row.param.name; });

TEST(CommandLineHelp, ListsTheOptions) {
  const ProcessResult result = ChildProcess(SIM_SERVER, {"--help"}).wait(10s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  for (const char* option : {"--port", "--duration", "--reply-timeout", "--join-timeout", "--wait-players",
                             "--cycle-time", "--kickoff-time", "--goal-pause", "--ball", "--status"})
    EXPECT_TRUE(contains(result.out, option)) << option << " missing in:\n" << result.out;
}

// A ball put beyond the right goal line scores for the left team at kick-off; after the goal pause the
// ball is back on the centre spot and the game kicks off again.
TEST(SimServer, BallOptionGivesAGoalAndAKickOffAgain) {
  ChildProcess server(SIM_SERVER, {"--port", "0", "--wait-players", "0", "--cycle-time", "0", "--duration", "0.5",
                                   "--kickoff-time", "0.1", "--goal-pause", "0.1", "--ball", "31", "0"});
  const ProcessResult result = server.wait(20s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  for (const char* line : {"t 0.10: play mode BeforeKickOff -> PlayOn", "t 0.10: play mode PlayOn -> Goal_Left",
                           "t 0.10: goal for left (the left team), score 1:0",
                           "t 0.20: play mode Goal_Left -> BeforeKickOff", "t 0.30: play mode BeforeKickOff -> PlayOn",
                           "summary: 25 cycles, 0.50 s of game time"})
    EXPECT_TRUE(contains(result.err, line)) << line << " missing in:\n" << result.err;
}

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

// Seven players of the home team for 300 cycles: all registered on the left, none dropped, every cycle
// with exactly one well-formed reply from each (the server drops a player for anything else).
TEST(SimServerWithTeam, SevenPlayersAnswerEveryCycleToTheEnd) {
  ChildProcess server(SIM_SERVER, {"--port", "0", "--duration", "6", "--wait-players", "7", "--cycle-time", "0",
                                   "--kickoff-time", "1", "--reply-timeout", "5", "--join-timeout", "30"});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  std::vector<std::unique_ptr<ChildProcess>> players;
  for (int number = 1; number <= 7; ++number)
    players.push_back(std::make_unique<ChildProcess>(
        run_player_path(),
        std::vector<std::string>{"-n", std::to_string(number), "-t", "Tavrelings", "--port", std::to_string(port)}));

  const ProcessResult result = server.wait(90s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(contains(result.err, "[WARNING]")) << result.err;
  for (int number = 1; number <= 7; ++number) {
    const std::string name = "Tavrelings " + std::to_string(number);
    EXPECT_TRUE(contains(result.err, "registered " + name + " from")) << result.err;
    EXPECT_TRUE(contains(result.err, "player " + name + ": 300 messages, 300 replies")) << result.err;
  }
  EXPECT_TRUE(contains(result.err, "t 1.00: play mode BeforeKickOff -> PlayOn")) << result.err;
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

}  // namespace
