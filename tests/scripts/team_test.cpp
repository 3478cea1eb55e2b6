// Tests scripts/team.sh: a team of the built player through a game of the stand-in server to its end,
// Ctrl-C stopping every player, a player that cannot start stopping the team, a player failing in the game
// leaving the others playing, and the command line.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/player_rig.hpp"
#include "tests/support/process.hpp"
#include "tests/support/server_messages.hpp"

namespace {

using namespace std::chrono_literals;

const std::string TEAM_SCRIPT = std::string(PLAYER_SOURCE_DIR) + "/scripts/team.sh";
const std::string SIM_SERVER = SIM_SERVER_PATH;

// the build tree holding run_player
std::string build_dir() { return std::filesystem::path(run_player_path()).parent_path().string(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string text_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// the port of the stand-in's first log line "[INFO] listening on 127.0.0.1:<port>"
int listening_port(ChildProcess& server) {
  if (!server.wait_for_err("waiting for", 10s)) return -1;
  const std::string marker = "[INFO] listening on 127.0.0.1:";
  const std::string& err = server.err_so_far();
  if (err.rfind(marker, 0) != 0) return -1;
  return std::stoi(err.substr(marker.size()));
}

// run_player processes (not yet reaped) started with "--port <port>"
int players_on_port(int port) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::vector<std::string> argv;
    std::ifstream file(entry.path() / "cmdline");
    for (std::string argument; std::getline(file, argument, '\0');) argv.push_back(argument);
    if (argv.empty() || std::filesystem::path(argv[0]).filename() != "run_player") continue;
    for (std::size_t i = 1; i + 1 < argv.size(); ++i)
      if (argv[i] == "--port" && argv[i + 1] == std::to_string(port)) ++count;
  }
  return count;
}

TEST(TeamScript, PlaysAGameOfTheStandInToItsEnd) {
  // a reply time-out long enough for seven sanitized players starting on a busy machine
  ChildProcess server(SIM_SERVER, {"--world", "kinematic", "--duration", "2", "--wait-players", "7", "--cycle-time",
                                   "0", "--reply-timeout", "30", "--port", "0"});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  TempDir logs;
  const ProcessResult team =
      ChildProcess(TEAM_SCRIPT, {"-b", build_dir(), "-l", logs.path().string(), "-p", std::to_string(port)}).wait(90s);
  const ProcessResult game = server.wait(30s);
  EXPECT_EQ(game.exit_status, 0) << game.err;
  ASSERT_TRUE(team.exited) << team.err;
  EXPECT_EQ(team.exit_status, 0) << team.out << team.err;
  EXPECT_TRUE(contains(team.err, logs.path().string())) << "where the logs are: " << team.err;

  // the end of the game is one line, not a report per player
  EXPECT_EQ(lines_of(team.out), std::vector<std::string>{"the end of the game: the server closed the link of every "
                                                         "player (1 2 3 4 5 6 7); logs in " +
                                                         logs.path().string()})
      << team.out;
  EXPECT_FALSE(contains(team.out + team.err, "[ERROR]")) << team.out << team.err;
  for (int number = 1; number <= 7; ++number) {
    SCOPED_TRACE("player " + std::to_string(number));
    EXPECT_TRUE(contains(game.err, "registered Tavrelings " + std::to_string(number) + " from")) << game.err;
    const std::filesystem::path log = logs.path() / ("Tavrelings_" + std::to_string(number) + ".log");
    EXPECT_TRUE(contains(text_of(log), "[ERROR] ConnectionReset: ")) << log;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs.path()), {}), 7);
}

// a server that ends every link before the game starts: after `messages` messages, having read the init or not
struct EarlyCloseRow {
  const char* name;
  bool reads_init;
  int messages;
  friend void PrintTo(const EarlyCloseRow& row, std::ostream* out) { *out << row.name; }
};

class EarlyClose : public ::testing::TestWithParam<EarlyCloseRow> {};

TEST_P(EarlyClose, NoGameIsPlayedAndTheScriptSaysWhichMessageNeverCame) {
  FakeServer server;
  std::atomic<bool> done = false;
  std::thread serving([&] {
    while (!done)
      if (server.accept(100ms)) {
        if (GetParam().reads_init) server.receive_frame();
        for (int k = 0; k < GetParam().messages; ++k) server.send_frame(server_message());
        server.close_client();
      }
  });
  TempDir logs;
  const ProcessResult team =
      ChildProcess(TEAM_SCRIPT, {"-b", build_dir(), "-l", logs.path().string(), "-p", std::to_string(server.port())})
          .wait(60s);
  done = true;
  serving.join();
  ASSERT_TRUE(team.exited) << team.err;
  EXPECT_EQ(team.exit_status, 1) << team.out << team.err;
  EXPECT_TRUE(contains(team.err, "could not start: server message " + std::to_string(GetParam().messages + 1) +
                                     " never came, the server closed the link"))
      << team.err;
  EXPECT_FALSE(contains(team.out, "the end of the game")) << team.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyClose,
                         ::testing::Values(EarlyCloseRow{"closes_at_once", false, 0},
                                           EarlyCloseRow{"reads_the_init_then_closes", true, 0},
                                           EarlyCloseRow{"sends_one_message_then_closes", true, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TeamScript, CtrlCStopsEveryPlayer) {
  // a game without an end, in real time
  ChildProcess server(SIM_SERVER, {"--world", "kinematic", "--wait-players", "7", "--port", "0"});
  const int port = listening_port(server);
  ASSERT_GT(port, 0) << server.err_so_far();
  TempDir logs;
  ChildProcess team(TEAM_SCRIPT, {"-b", build_dir(), "-l", logs.path().string(), "-p", std::to_string(port)});
  for (int number = 1; number <= 7; ++number)
    ASSERT_TRUE(server.wait_for_err("registered Tavrelings " + std::to_string(number) + " from", 60s))
        << server.err_so_far();
  EXPECT_EQ(players_on_port(port), 7);

  team.send_signal(SIGINT);
  const ProcessResult result = team.wait(30s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 130);
  EXPECT_TRUE(contains(result.err, "interrupted")) << result.err;
  EXPECT_EQ(players_on_port(port), 0);
  server.send_signal(SIGINT);
  server.wait(30s);
}

// a stand-in for run_player: writes its pid to pid_N (N its number), then prints `line` and exits 1 when it
// is number `failing`, else waits for a signal
std::string write_stub_player(const TempDir& dir, int failing, const std::string& line) {
  std::string text = "#!/bin/sh\necho $$ > \"" + dir.path().string() + "/pid_$2\"\n";
  text += "if [ \"$2\" = " + std::to_string(failing) + " ]; then echo '" + line + "' >&2; exit 1; fi\n";
  text += "exec sleep 600\n";
  const std::filesystem::path stub = dir.write("run_player", text);
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  return dir.path().string();
}

// the pids the stub players wrote
std::vector<int> stub_pids(const TempDir& dir) {
  std::vector<int> pids;
  for (int number = 1; number <= 7; ++number) {
    std::ifstream file(dir.path() / ("pid_" + std::to_string(number)));
    int pid = 0;
    if (file >> pid) pids.push_back(pid);
  }
  return pids;
}

bool running(int pid) { return ::kill(pid, 0) == 0; }

TEST(TeamScript, APlayerThatCannotConnectStopsTheTeam) {
  TempDir stubs;
  const std::string line = "[ERROR] ConnectionError: cannot connect to 127.0.0.1:9: Connection refused";
  const std::string stub_build = write_stub_player(stubs, 3, line);
  const ProcessResult result = ChildProcess(TEAM_SCRIPT, {"-b", stub_build, "-p", "9"}).wait(30s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(contains(result.err, "player 3 could not start: " + line)) << result.err;
  EXPECT_TRUE(contains(result.out, "player 3: status 1: " + line)) << result.out << result.err;
  EXPECT_FALSE(contains(result.out, "the end of the game")) << result.out;
  for (const int pid : stub_pids(stubs)) EXPECT_FALSE(running(pid)) << pid;
}

TEST(TeamScript, APlayerFailingInTheGameLeavesTheOthersPlaying) {
  TempDir stubs;
  const std::string stub_build = write_stub_player(stubs, 3, "[ERROR] ParseError: unbalanced parentheses");
  ChildProcess team(TEAM_SCRIPT, {"-b", stub_build});
  ASSERT_TRUE(team.wait_for_err("player 3 failed (status 1): [ERROR] ParseError", 30s)) << team.err_so_far();
  for (int tries = 0; stub_pids(stubs).size() < 7 && tries < 300; ++tries) std::this_thread::sleep_for(100ms);
  const std::vector<int> pids = stub_pids(stubs);
  ASSERT_EQ(pids.size(), 7u);
  EXPECT_EQ(std::count_if(pids.begin(), pids.end(), running), 6);

  team.send_signal(SIGTERM);
  const ProcessResult result = team.wait(30s);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_status, 130);
  for (const int pid : pids) EXPECT_FALSE(running(pid)) << pid;
}

TEST(TeamScript, CommandLine) {
  const ProcessResult help = ChildProcess(TEAM_SCRIPT, {"--help"}).wait(10s);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(contains(help.out, "usage: scripts/team.sh")) << help.out;

  // every usage error comes before any player starts
  TempDir empty, stubs;
  const std::string stub_build = write_stub_player(stubs, 0, "");
  const std::vector<std::pair<std::vector<std::string>, std::string>> usage_errors = {
      {{"-x"}, "unknown option -x"},
      {{"--hepl"}, "unknown option --hepl"},
      {{"-p"}, "-p needs a value"},
      {{"-p", "0"}, "port '0'"},
      {{"-p", "70000"}, "port '70000'"},
      {{"-p", "3100x"}, "port '3100x'"},
      {{"-n", "8"}, "'8'"},
      {{"-n", "1,1"}, "name 1 twice"},
      {{"-n", "5-2"}, "'5-2'"},
      {{"-n", ""}, "player numbers ''"},
      {{"-t", "My Team"}, "team name 'My Team'"},
      {{"-t", std::string(65, 'T')}, "it has 65 bytes; a team name is 1 to 64 printable ASCII characters"},
      {{"-t", "a(b"}, "team name 'a(b': byte 1 is 0x28"},
      {{"-H", ""}, "host ''"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"-b", empty.path().string()}, "run_player is missing"},
  };
  for (const auto& [arguments, message] : usage_errors) {
    std::vector<std::string> with_build = {"-b", stub_build};
    with_build.insert(with_build.end(), arguments.begin(), arguments.end());
    const ProcessResult result = ChildProcess(TEAM_SCRIPT, with_build).wait(10s);
    SCOPED_TRACE(arguments.empty() ? std::string() : arguments.front());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(contains(result.err, message)) << result.err;
    EXPECT_TRUE(stub_pids(stubs).empty());
  }
}

}  // namespace
