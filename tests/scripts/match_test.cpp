// Tests scripts/match.sh: players that fail make it fail, naming each with its last log line; team names the
// server would refuse are usage errors before anything starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/build_copy.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;

const std::string MATCH_SCRIPT = std::string(PLAYER_SOURCE_DIR) + "/scripts/match.sh";

TEST(MatchScript, FailingPlayersAreNamedAndFailTheRun) {
  BuildCopy build;
  std::ofstream(build / "behavior/onnx/t12_policy.onnx", std::ios::trunc) << "not a network";
  const ProcessResult match =
      ChildProcess(MATCH_SCRIPT, {"-b", build.dir.path().string(), "-r", "-s", "1", "-w", "kinematic"}).wait(60s);
  ASSERT_TRUE(match.exited) << match.err;
  EXPECT_EQ(match.exit_status, 1) << match.err;
  for (const std::string team : {"Tavrelings", "Rivals"})
    for (int number = 1; number <= 7; ++number)
      EXPECT_NE(match.err.find("match.sh: " + team + " " + std::to_string(number) +
                               " failed (status 1): [ERROR] DataFileError: "),
                std::string::npos)
          << match.err;
}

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

}  // namespace
