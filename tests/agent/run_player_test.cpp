// Tests the whole run_player program: command line, start-up dialogue, cycle and failure reports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/server_messages.hpp"

namespace {

using std::chrono::milliseconds;

// the report line of a failure: "[ERROR] <Kind>: <message>"
void expect_failure_report(const ProcessResult& result, const std::string& kind) {
  // A player that was killed or ran out of time has no meaningful exit status, so this check comes
  // first and puts the signal in its message.
  EXPECT_TRUE(result.exited) << "signal " << result.signal << (result.timed_out ? " (timed out)" : "");
  EXPECT_EQ(result.exit_status, 1);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // and the message after the colon stays free.
  EXPECT_EQ(result.err.rfind("[ERROR] " + kind + ": ", 0), 0u) << result.err;
  // The first newline must also be the last character, which rules out a second line as well as a
  // missing line end. On empty output both sides are npos and this passes, so the prefix check
  // above is what catches a missing report.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line expected: " << result.err;
}

// Status 2 stands for a command line that cannot be parsed, status 1 for a well-formed player
// number out of range. The stream operator makes a failing case print its name.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_status;
  friend std::ostream& operator<<(std::ostream& os, const UsageCase& c) { return os << c.name; }
};

class CommandLine : public ::testing::TestWithParam<UsageCase> {};

// A usage error, the help and a player number outside 1 to 7 never connect to the server.
TEST_P(CommandLine, EndsWithItsStatusAndConnectsNowhere) {
  FakeServer server;
  std::vector<std::string> arguments = GetParam().arguments;
  // The fake server's port goes in so that a player that wrongly connects would reach this server,
  // which gives the accept check below its meaning.
  arguments.insert(arguments.end(), {"--port", std::to_string(server.port())});
  const ProcessResult result = run_player(arguments);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, GetParam().exit_status) << result.err;
  // The process has already ended here, so a short wait is enough.
  EXPECT_FALSE(server.accept(milliseconds(50)));
  if (GetParam().exit_status == 2) {
    EXPECT_FALSE(result.err.empty());
  }
  if (GetParam().exit_status == 1) {
    EXPECT_EQ(result.err.rfind("[ERROR] StartupError: player number", 0), 0u) << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(UsageCase{"no_number", {}, 2}, UsageCase{"number_not_whole", {"-n", "1.5"}, 2},
                      UsageCase{"number_not_a_number", {"-n", "abc"}, 2},
                      UsageCase{"port_not_a_number", {"-n", "1", "--port", "x"}, 2},
                      UsageCase{"unknown_option", {"-n", "1", "--speed", "3"}, 2},
                      UsageCase{"positional_argument", {"-n", "1", "extra"}, 2}, UsageCase{"number_0", {"-n", "0"}, 1},
                      UsageCase{"number_8", {"-n", "8"}, 1}, UsageCase{"number_minus_1", {"-n", "-1"}, 1},
                      UsageCase{"walk_command_of_two_numbers", {"-n", "2", "--walk-command", "0.3,0"}, 2},
                      UsageCase{"walk_command_not_a_number", {"-n", "2", "--walk-command", "0.3,x,0"}, 2},
                      UsageCase{"walk_command_not_finite", {"-n", "2", "--walk-command", "nan,0,0"}, 2},
                      UsageCase{"tactics_unknown", {"-n", "2", "--tactics", "attak"}, 2},
                      UsageCase{"shoot_range_negative", {"-n", "2", "--shoot-range", "-1"}, 2},
                      UsageCase{"shoot_range_not_finite", {"-n", "2", "--shoot-range", "nan"}, 2},
                      UsageCase{"get_up_from_side_with_a_value", {"-n", "2", "--get-up-from-side=maybe"}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLineHelp, ListsTheOptionsOnStandardOutput) {
  const ProcessResult result = run_player({"--help"});
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  for (const char* text : {"--host", "--port", "-n,--number", "-t,--team", "player id (ex: 1,2,3...)"})
    EXPECT_NE(result.out.find(text), std::string::npos) << text << " missing in:\n" << result.out;
}

// drives the player through start-up: returns its first two frames
struct Dialogue {
  // Declared before the player so that it is built first, with its port known, and destroyed last.
  FakeServer server;
  std::unique_ptr<ChildProcess> player;

  // This goes only as far as the accepted connection; the tests read the init and beam frames
  // themselves.
  explicit Dialogue(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--port", std::to_string(server.port())});
    player = std::make_unique<ChildProcess>(run_player_path(), arguments);
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed
    // accept is recorded and the test runs on.
    EXPECT_TRUE(server.accept());
  }
};

// init and beam are compared as whole frames, so spacing and number format count too.
struct StartCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* init;
  const char* beam;
  friend std::ostream& operator<<(std::ostream& os, const StartCase& c) { return os << c.name; }
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, SendsInitThenBeamAndThenAlternates) {
  Dialogue dialogue(GetParam().arguments);
  FakeServer& server = dialogue.server;
  EXPECT_EQ(server.receive_frame(), GetParam().init);
  // nothing more may come before the server's first message
  EXPECT_FALSE(server.receive_frame(milliseconds(100)));
  MessageScene scene;
  scene.playmode = "BeforeKickOff";
  server.send_frame(server_message(scene));
  EXPECT_EQ(server.receive_frame(), GetParam().beam);
  EXPECT_FALSE(server.receive_frame(milliseconds(100)));
  for (int cycle = 0; cycle < 20; ++cycle) {
    scene.time += 0.02;
    server.send_frame(server_message(scene));
    // ASSERT stops at the first missing reply instead of waiting again in each remaining cycle.
    ASSERT_TRUE(server.receive_frame()) << "no reply in cycle " << cycle;
    // Only the first cycle waits 50 ms; with 5 ms for the other 19 the silence checks take about
    // 145 ms instead of a second.
    EXPECT_FALSE(server.receive_frame(milliseconds(cycle == 0 ? 50 : 5))) << "two replies in cycle " << cycle;
  }
  server.close_client();
  const ProcessResult result = dialogue.player->wait();
  expect_failure_report(result, "ConnectionReset");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(StartCase{"defaults", {"-n", "1"}, "(init T1 test 1)", "(beam -26 0 0)"},
                      StartCase{"team_and_number_7", {"-n", "7", "-t", "Foo"}, "(init T1 Foo 7)", "(beam -2 0 0)"},
                      StartCase{"long_options",
                                {"--number", "4", "--team", "Tavrelings", "--host", "localhost"},
                                "(init T1 Tavrelings 4)",
                                "(beam -9 9 0)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StartUpFailure, NoServerListening) {
  // a port held bound but not listening: connecting is refused, and no other process can take it meanwhile
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const ProcessResult result = run_player({"-n", "1", "--port", std::to_string(ntohs(address.sin_port))});
  close(held);
  expect_failure_report(result, "ConnectionError");
}

TEST(StartUpFailure, HostThatCannotBeResolved) {
  // The top-level domain "invalid" is reserved and never resolves, so the failure comes before any
  // connection.
  const ProcessResult result = run_player({"-n", "1", "--host", "no-such-host.invalid"});
  expect_failure_report(result, "ConnectionError");
}

struct CloseCase {
  const char* name;
  int messages_before_close;  // whole server messages sent before the link closes
  std::string tail;           // bytes sent just before closing
  const char* message_part;
  friend std::ostream& operator<<(std::ostream& os, const CloseCase& c) { return os << c.name; }
};

class ServerCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ServerCloses, EndsThePlayerWithStatus1AndAReport) {
  Dialogue dialogue({"-n", "2"});
  FakeServer& server = dialogue.server;
  MessageScene scene;
  // Each pass takes the player's previous frame, then sends a message. With 5 messages the loop
  // reads init, beam and three replies, and the read after it takes the fourth reply.
  for (int k = 0; k < GetParam().messages_before_close; ++k) {
    ASSERT_TRUE(server.receive_frame());
    scene.time += 0.02;
    server.send_frame(server_message(scene));
  }
  // With no player frame left unread, closing ends the stream in order and the tail still arrives;
  // unread data could turn the close into a reset.
  ASSERT_TRUE(server.receive_frame());
  if (!GetParam().tail.empty()) server.send_raw(GetParam().tail);
  server.close_client();
  const ProcessResult result = dialogue.player->wait();
  expect_failure_report(result, "ConnectionReset");
  EXPECT_NE(result.err.find(GetParam().message_part), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerCloses,
    ::testing::Values(CloseCase{"right_after_init", 0, "", "0 of 4 length bytes had arrived (message 1)"},
                      CloseCase{"after_beam", 1, "", "0 of 4 length bytes had arrived (message 2)"},
                      CloseCase{"in_a_cycle", 5, "", "0 of 4 length bytes had arrived (message 6)"},
                      CloseCase{"mid_length", 3, std::string("\0\0", 2), "2 of 4 length bytes had arrived (message 4)"},
                      CloseCase{"mid_frame", 3, std::string("\0\0\0\x20(GS", 7),
                                "3 of 32 payload bytes had arrived (message 4)"}),
    [](const auto& row) { return std::string(row.param.name); });

// A server that reads nothing and closes makes a later write fail: status 1, not SIGPIPE.
TEST(ServerGone, NextWriteFailsAsAnError) {
  Dialogue dialogue({"-n", "3"});
  FakeServer& server = dialogue.server;
  // the init frame stays unread, so closing resets the connection
  std::this_thread::sleep_for(milliseconds(100));
  // This message gives the player something to answer, and so a reason to write to the closed
  // connection.
  server.send_frame(server_message());
  server.close_client();
  const ProcessResult result = dialogue.player->wait();
  EXPECT_TRUE(result.exited) << "killed by signal " << result.signal;
  EXPECT_EQ(result.exit_status, 1);
  // The kind is left open, since a reset can show up on a read as well as on a write.
  EXPECT_EQ(result.err.rfind("[ERROR] ", 0), 0u) << result.err;
}

}  // namespace
