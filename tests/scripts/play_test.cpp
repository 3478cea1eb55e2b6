// Tests scripts/play.sh: players that fail make it fail, naming each with its last log line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/build_copy.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;

const std::string PLAY_SCRIPT = std::string(PLAYER_SOURCE_DIR) + "/scripts/play.sh";

TEST(PlayScript, FailingPlayersAreNamedAndFailTheRun) {
  BuildCopy build;
  std::ofstream(build / "behavior/onnx/t12_policy.onnx", std::ios::trunc) << "not a network";
  const ProcessResult play =
      ChildProcess(PLAY_SCRIPT, {"-b", build.dir.path().string(), "-r", "-s", "1", "-w", "kinematic"}).wait(60s);
  ASSERT_TRUE(play.exited) << play.err;
  EXPECT_EQ(play.exit_status, 1) << play.err;
  for (int number = 1; number <= 7; ++number)
    EXPECT_NE(
        play.err.find("play.sh: player " + std::to_string(number) + " failed (status 1): [ERROR] DataFileError: "),
        std::string::npos)
        << play.err;
}

}  // namespace
