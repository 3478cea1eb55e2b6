// Tests scripts/match.sh: players that fail make it fail, naming each with its last log line, for two teams and for
// one; team names the server would refuse are usage errors before anything starts; each run writes into a folder
// of its own and keeps the runs before; Ctrl-C ends the game and still writes its replay.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_copy.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string MATCH_SCRIPT = std::string(PLAYER_SOURCE_DIR) + "/scripts/match.sh";

struct TeamsRow {
  const char* name;
  std::vector<std::string> teams;
  friend void PrintTo(const TeamsRow& row, std::ostream* out) { *out << row.name; }
};

class FailingPlayers : public ::testing::TestWithParam<TeamsRow> {};

TEST_P(FailingPlayers, AreNamedAndFailTheRun) {
  BuildCopy build;
  std::ofstream(build / "behavior/onnx/t12_policy.onnx", std::ios::trunc) << "not a network";
  std::vector<std::string> arguments = {"-b", build.dir.path().string(), "-r", "-s", "1", "-w", "kinematic"};
  arguments.insert(arguments.end(), GetParam().teams.begin(), GetParam().teams.end());
  const ProcessResult match = ChildProcess(MATCH_SCRIPT, arguments).wait(60s);
  ASSERT_TRUE(match.exited) << match.err;
  EXPECT_EQ(match.exit_status, 1) << match.err;
  const std::vector<std::string> teams =
      GetParam().teams.empty() ? std::vector<std::string>{"Tavrelings", "Rivals"} : GetParam().teams;
  for (const std::string& team : teams)
    for (int number = 1; number <= 7; ++number)
      EXPECT_NE(match.err.find("match.sh: " + team + " " + std::to_string(number) +
                               " failed (status 1): [ERROR] DataFileError: "),
                std::string::npos)
          << match.err;
  if (teams.size() == 1) {
    EXPECT_EQ(match.err.find("Rivals"), std::string::npos) << match.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Teams, FailingPlayers,
                         ::testing::Values(TeamsRow{"two_by_default", {}}, TeamsRow{"one_team_alone", {"Tavrelings"}},
                                           TeamsRow{"a_name_with_a_slash", {"a/b|c"}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MatchScript, TeamNamesTheServerRefusesAreUsageErrors) {
  BuildCopy build;
  for (const std::string& name : {std::string(65, 'T'), std::string("My Team"), std::string("X)(beam")}) {
    const ProcessResult match = ChildProcess(MATCH_SCRIPT, {"-b", build.dir.path().string(), name, "Rivals"}).wait(10s);
    ASSERT_TRUE(match.exited) << name;
    EXPECT_EQ(match.exit_status, 2) << name << ": " << match.err;
    EXPECT_NE(match.err.find("team name '" + name + "': "), std::string::npos) << match.err;
    EXPECT_NE(match.err.find("; a team name is 1 to 64 printable ASCII characters"), std::string::npos) << match.err;
  }
  // the longest name passes: the script goes on to look for the programs
  const ProcessResult longest =
      ChildProcess(MATCH_SCRIPT, {"-b", "no-such-build", std::string(64, 'T'), "Rivals"}).wait(10s);
  EXPECT_EQ(longest.exit_status, 2) << longest.err;
  EXPECT_NE(longest.err.find("no-such-build/sim/sim_server is missing"), std::string::npos) << longest.err;
}

// the run folders below `runs`, without the link to the newest
std::vector<fs::path> runs_in(const fs::path& runs) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(runs))
    if (!entry.is_symlink() && entry.is_directory()) found.push_back(entry.path());
  return found;
}

TEST(MatchScript, EachRunHasAFolderOfItsOwnAndCtrlCStillWritesTheReplay) {
  BuildCopy build;
  const fs::path runs = build.dir.path() / "runs";
  const std::vector<std::string> arguments = {"-b", build.dir.path().string(), "-o", runs.string(), "-w", "kinematic"};
  std::vector<std::string> short_game = arguments;
  short_game.insert(short_game.end(), {"-r", "-s", "1", "Tavrelings"});
  const ProcessResult first = ChildProcess(MATCH_SCRIPT, short_game).wait(60s);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  ASSERT_EQ(runs_in(runs).size(), 1u);
  const fs::path first_run = runs_in(runs)[0];
  EXPECT_TRUE(fs::exists(first_run / "replay.html"));
  EXPECT_EQ(fs::canonical(runs / "latest"), fs::canonical(first_run));
  // the page shows the rules the team played
  std::ifstream page(first_run / "replay.html");
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"kicks\":0,\"kick_metres\":0,\"longest\":0,\"rules\":\"default\"}"), std::string::npos);

  // a game without an end in sight, stopped by Ctrl-C once it runs
  std::vector<std::string> long_game = arguments;
  long_game.insert(long_game.end(), {"-s", "600", "Tavrelings"});
  ChildProcess second(MATCH_SCRIPT, long_game);
  ASSERT_TRUE(second.wait_for_err("game starts", 60s)) << second.err_so_far();
  std::this_thread::sleep_for(1s);
  second.send_signal(SIGINT);
  const ProcessResult stopped = second.wait(60s);
  EXPECT_EQ(stopped.exit_status, 130) << stopped.err;
  EXPECT_NE(stopped.out.find("replay: "), std::string::npos) << stopped.out << stopped.err;
  ASSERT_EQ(runs_in(runs).size(), 2u);
  EXPECT_TRUE(fs::exists(first_run / "replay.html"));
  EXPECT_NE(fs::canonical(runs / "latest"), fs::canonical(first_run));
  EXPECT_TRUE(fs::exists(runs / "latest" / "replay.html"));
}

}  // namespace
