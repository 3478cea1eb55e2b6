// Tests the sim_server program against hostile clients: team names no player can read, silent registrations
// again and again, a team that leaves, connections beyond the file handles and beyond the pending cap. The honest
// players play on; the server says in one log line what it did.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/frame_client.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;

const std::string SIM_SERVER = SIM_SERVER_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// a stand-in server in the kinematic world on a free port, with `options` added
struct ServerRun {
  explicit ServerRun(std::vector<std::string> options, const std::string& shell_prefix = "") {
    std::vector<std::string> args = {"--port", "0", "--world", "kinematic"};
    args.insert(args.end(), options.begin(), options.end());
    if (shell_prefix.empty()) {
      process = std::make_unique<ChildProcess>(SIM_SERVER, args);
    } else {
      // the server under a shell setting (a resource limit): the shell replaces itself by the server
      std::string command = shell_prefix + " && exec '" + SIM_SERVER + "'";
      for (const std::string& a : args) command += " '" + a + "'";
      process = std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", command});
    }
    const std::string marker = "[INFO] listening on 127.0.0.1:";
    if (process->wait_for_err("field ", 10s) && process->err_so_far().rfind(marker, 0) == 0)
      port = std::stoi(process->err_so_far().substr(marker.size()));
  }
  // stop by SIGINT and collect the log
  ProcessResult stop() {
    process->send_signal(SIGINT);
    return process->wait(20s);
  }
  std::unique_ptr<ChildProcess> process;
  int port = -1;
};

// a client that registers and answers every message at once, until the server closes the link
struct SteadyClient {
  SteadyClient(int port, const std::string& team, int number) : client(port) {
    client.send_frame("(init T1 " + team + " " + std::to_string(number) + ")");
    thread = std::thread([this] {
      while (!leave && client.receive_frame(10s)) {
        ++messages;
        if (!client.send_frame("")) return;
      }
    });
  }
  ~SteadyClient() {
    leave = true;
    thread.join();
  }
  FrameClient client;
  std::atomic<bool> leave{false};
  std::atomic<long> messages{0};
  std::thread thread;
};

// game time of the first log line holding `part`: "[...] t 1.24: <part>"; -1 when there is none
double time_of(const std::string& log, const std::string& part) {
  const std::size_t at = log.find(part);
  if (at == std::string::npos) return -1.0;
  const std::size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  const std::size_t t = log.find("t ", line);
  return t < at ? std::stod(log.substr(t + 2)) : -1.0;
}

// A team name no player can read back as one word is turned away before any of it reaches another player: the
// honest players of both teams play the game through.
TEST(HostileClients, UnreadableTeamNameIsTurnedAwayAndBothTeamsPlay) {
  ServerRun server({"--wait-players", "2", "--cycle-time", "0", "--duration", "1", "--reply-timeout", "5"});
  ASSERT_GT(server.port, 0);
  ChildProcess home(run_player_path(), {"-n", "1", "-t", "Tavrelings", "--port", std::to_string(server.port)});
  ASSERT_TRUE(server.process->wait_for_err("registered Tavrelings 1", 10s));
  FrameClient bad(server.port);
  ASSERT_TRUE(bad.send_frame("(init T1 Bad\xff\xc2\x9b 1)"));
  EXPECT_TRUE(bad.server_closed(5s));
  ChildProcess away(run_player_path(), {"-n", "1", "-t", "Others", "--port", std::to_string(server.port)});
  const ProcessResult result = server.process->wait(60s);
  EXPECT_TRUE(result.exited && result.exit_status == 0) << result.err;
  // the log writes the name's bytes as escapes
  EXPECT_TRUE(contains(result.err, "turned away 127.0.0.1:")) << result.err;
  EXPECT_TRUE(
      contains(result.err, ": team name 'Bad\\xFF\\xC2\\x9B': byte 3 is 0xFF; a team name is 1 to 64 printable ASCII"))
      << result.err;
  EXPECT_TRUE(contains(result.err, "players 2 registered, 2 playing at the end, 0 dropped, 1 turned away"))
      << result.err;
  for (ChildProcess* player : {&home, &away}) {
    const ProcessResult p = player->wait(20s);
    // the game's end closes the link: the player's one report says so
    EXPECT_TRUE(contains(p.err, "ConnectionReset: server closed the connection while 0 of 4 length bytes")) << p.err;
  }
}

// Each silent registration stalls the game for one reply time-out, its first message included (not the much
// longer join time-out); after the second, the address is refused and later registrations stall nothing.
TEST(HostileClients, SilentRegistrationsStallOneReplyTimeoutEachThenTheAddressIsRefused) {
  ServerRun server({"--wait-players", "1", "--reply-timeout", "0.3", "--join-timeout", "30"});
  ASSERT_GT(server.port, 0);
  SteadyClient steady(server.port, "Tavrelings", 1);
  for (int number = 2; number <= 7; ++number) {
    SCOPED_TRACE(number);
    FrameClient silent(server.port);
    silent.send_frame("(init T1 Tavrelings " + std::to_string(number) + ")");
    // well before the join time-out of 30 s
    EXPECT_TRUE(silent.server_closed(5s));
  }
  const long messages_before = steady.messages;
  EXPECT_TRUE(server.process->wait_for_err("[INFO] t ", 5s));
  const ProcessResult result = server.stop();
  EXPECT_EQ(count_of(result.err, ": no reply within 0.30 s"), 2u) << result.err;
  EXPECT_TRUE(contains(result.err,
                       "refusing connections from 127.0.0.1 for 60 s: 2 of its players were dropped for "
                       "silence or bad input within 60 s"))
      << result.err;
  EXPECT_TRUE(contains(result.err, "players 3 registered, 1 playing at the end, 2 dropped, 4 turned away"))
      << result.err;
  EXPECT_GT(messages_before, 0);
}

// A team whose only player leaves before kick-off gives up its side at once: the real second team registers.
TEST(HostileClients, TeamThatLeavesBeforeKickOffGivesUpItsSide) {
  ServerRun server({"--wait-players", "3"});
  ASSERT_GT(server.port, 0);
  FrameClient home(server.port);
  home.send_frame("(init T1 Tavrelings 1)");
  {
    FrameClient ghost(server.port);
    ghost.send_frame("(init T1 Ghost 1)");
    ASSERT_TRUE(server.process->wait_for_err("registered Ghost 1", 5s));
  }
  ASSERT_TRUE(server.process->wait_for_err("team Ghost has no player left and gives up the right side", 5s));
  FrameClient others(server.port);
  others.send_frame("(init T1 Others 1)");
  EXPECT_TRUE(server.process->wait_for_err("registered Others 1", 5s)) << server.process->err_so_far();
  const ProcessResult result = server.stop();
  EXPECT_TRUE(contains(result.err, "registered Others 1 from 127.0.0.1")) << result.err;
  EXPECT_TRUE(contains(result.err, "plays on the right")) << result.err;
  EXPECT_FALSE(contains(result.err, "two teams play already")) << result.err;
}

// During the game a team keeps its side through a goal pause's worth of game time without players, then gives it
// up; the next team takes it.
TEST(HostileClients, TeamThatLeavesDuringTheGameGivesUpItsSideAfterTheGoalPause) {
  ServerRun server({"--wait-players", "2", "--kickoff-time", "0.1", "--goal-pause", "1", "--cycle-time", "0.002"});
  ASSERT_GT(server.port, 0);
  SteadyClient home(server.port, "Tavrelings", 1);
  {
    SteadyClient ghost(server.port, "Ghost", 1);
    ASSERT_TRUE(server.process->wait_for_err("play mode BeforeKickOff -> KickOff_Left", 10s));
    // ten more cycles in the game
    const long kickoff = ghost.messages;
    for (int k = 0; k < 1000 && ghost.messages < kickoff + 10; ++k) std::this_thread::sleep_for(10ms);
    ghost.leave = true;
  }
  ASSERT_TRUE(server.process->wait_for_err("team Ghost has no player left", 10s));
  SteadyClient others(server.port, "Others", 1);
  EXPECT_TRUE(server.process->wait_for_err("registered Others 1", 5s));
  const ProcessResult result = server.stop();
  const double left = time_of(result.err, "dropped Ghost 1");
  const double freed = time_of(result.err, "team Ghost has no player left and gives up the right side");
  ASSERT_GE(left, 0.1) << result.err;
  // 1 s of goal pause: freed no sooner (one cycle of rounding)
  EXPECT_GE(freed, left + 1.0 - 0.02) << result.err;
  EXPECT_LE(freed, left + 1.0 + 0.1) << result.err;
}

// CPU time of a process so far [s], from /proc/<pid>/stat
double cpu_seconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::stol(field);
    if (k == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Out of file handles, the server waits instead of spinning on a connection it cannot take, says so once, and
// takes connections again once handles are free.
TEST(HostileClients, AcceptWithoutFileHandlesBacksOffAndLogsOnce) {
  ServerRun server({"--wait-players", "1", "--join-timeout", "30"}, "ulimit -n 24");
  ASSERT_GT(server.port, 0);
  std::vector<std::unique_ptr<FrameClient>> clients;
  for (int k = 0; k < 30; ++k) clients.push_back(std::make_unique<FrameClient>(server.port));
  ASSERT_TRUE(server.process->wait_for_err("cannot accept a connection: Too many open files", 5s));
  // a server spinning on the queued connections would use the whole second
  const double before = cpu_seconds(server.process->pid());
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpu_seconds(server.process->pid()) - before, 0.3);
  clients.clear();
  FrameClient late(server.port);
  late.send_frame("(init T1 Tavrelings 1)");
  EXPECT_TRUE(server.process->wait_for_err("registered Tavrelings 1", 10s)) << server.process->err_so_far();
  const ProcessResult result = server.stop();
  EXPECT_EQ(count_of(result.err, "cannot accept a connection"), 1u) << result.err;
}

// At most 64 connections wait for their init; more are closed at once, with one log line.
TEST(HostileClients, PendingConnectionsAreCapped) {
  ServerRun server({"--wait-players", "1", "--join-timeout", "30"});
  ASSERT_GT(server.port, 0);
  std::vector<std::unique_ptr<FrameClient>> clients;
  for (int k = 0; k < 70; ++k) clients.push_back(std::make_unique<FrameClient>(server.port));
  ASSERT_TRUE(server.process->wait_for_err("64 connections wait for their init; closing new ones until fewer do", 5s));
  int closed = 0;
  for (const auto& client : clients) closed += client->server_closed(50ms) ? 1 : 0;
  EXPECT_EQ(closed, 6);
  const ProcessResult result = server.stop();
  EXPECT_TRUE(contains(result.err, "players 0 registered, 0 playing at the end, 0 dropped, 6 turned away"))
      << result.err;
  EXPECT_EQ(count_of(result.err, "connections wait for their init"), 1u);
}

}  // namespace
