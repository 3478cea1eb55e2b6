// Tests the Makefile's recipes: each variable a user sets reaches its command as one shell word, whatever it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace {

// the commands `make -n` prints for `arguments` in the source tree
ProcessResult dry_run(const std::vector<std::string>& arguments) {
  std::vector<std::string> make = {"make", "--no-print-directory", "-n"};
  make.insert(make.end(), arguments.begin(), arguments.end());
  return ChildProcess("/usr/bin/env", make, PLAYER_SOURCE_DIR).wait();
}

TEST(Makefile, EveryVariableGoesAsOneShellWord) {
  const std::string hostile = "x y; touch z'q";
  const std::string quoted = "'x y; touch z'\\''q'";
  struct Recipe {
    std::string target;
    std::string variable;
    std::string expected;  // a piece of the command line with `hostile` as the value of `variable`
  };
  const std::vector<Recipe> recipes = {
      {"policy", "POLICY_OUT", "tools/make_walk_policy.py " + quoted + "\n"},
      {"team", "TEAM", "scripts/team.sh -b 'build' -t " + quoted + " -H"},
      {"team", "HOST", " -H " + quoted + " -p"},
      {"team", "PORT", " -p " + quoted + "\n"},
      {"team", "BUILD", "cmake -S . -B " + quoted + " -D"},
      {"play", "PLAY_SECONDS", " -s " + quoted + " -w"},
      {"match", "TEAMS", "'x' 'y;' 'touch' 'z'\\''q'\n"},
      {"export", "EXPORT_OUT", "--output " + quoted + "\n"},
      {"eval-walk", "NETWORK", "--network " + quoted + " "},
      {"eval-walk", "RUN", "export.py --run " + quoted + " "},
      {"eval-walk-env", "CHECKPOINT", "export.py  --checkpoint " + quoted + " "},
      {"export", "RUN", "export.py --run " + quoted + " "},
      {"export", "CHECKPOINT", "export.py  --checkpoint " + quoted + " "},
      {"train", "RUN", "train.py --run " + quoted + " "},
      {"train", "PRESET", "train.py  --preset " + quoted + " "},
      {"promote", "RUN", "promote.py " + quoted + " "},
      {"gym-example", "GYM_OUT", "gym_example.py --output " + quoted + " "},
      {"get-up-search", "SIDE", "get_up_search.py " + quoted + " --minutes"},
      {"get-up-search", "MINUTES", "--minutes " + quoted + " --network"},
      {"test", "JOBS", "ctest --output-on-failure -j " + quoted + " > ctest.log"},
      {"play", "PLAY_TEAMS", "'x' 'y;' 'touch' 'z'\\''q'\n"},
      {"clean", "BUILD", "rm -rf " + quoted + " 'x y; touch z'\\''q-asan'"},
  };
  for (const auto& [target, variable, expected] : recipes) {
    const ProcessResult make = dry_run({target, variable + "=" + hostile});
    ASSERT_TRUE(make.exited) << target << " " << variable;
    EXPECT_EQ(make.exit_status, 0) << target << " " << variable << ": " << make.err;
    EXPECT_NE(make.out.find(expected), std::string::npos) << target << " " << variable << ":\n" << make.out;
  }
}

// The targets of the training tools stop, before anything runs, on a variable they do not know rather than ignore
// it; other targets take any.
TEST(Makefile, TrainingTargetsRefuseUnknownVariables) {
  struct Case {
    std::vector<std::string> arguments;
    std::string unknown;  // the variable named in the error; empty: make runs
  };
  const std::vector<Case> cases = {
      {{"export", "NETWORK=x.onnx"}, "NETWORK"},
      {{"eval-walk", "EXPORT_OUT=x.onnx"}, "EXPORT_OUT"},
      {{"train", "CHECKPOINT=x.pt"}, "CHECKPOINT"},
      {{"promote", "RUN=r", "CHECKPIONT=x.pt"}, "CHECKPIONT"},
      {{"eval-walk-env", "EVAL_ARGS=--only commands"}, "EVAL_ARGS"},
      {{"test", "CHECKPOINT=x.pt"}, ""},
      {{"export", "CHECKPOINT=x.pt", "JOBS=2", "BUILD=b"}, ""},
  };
  for (const auto& [arguments, unknown] : cases) {
    const ProcessResult make = dry_run(arguments);
    ASSERT_TRUE(make.exited) << arguments[0];
    if (unknown.empty()) {
      EXPECT_EQ(make.exit_status, 0) << arguments[0] << ": " << make.err;
    } else {
      EXPECT_NE(make.exit_status, 0) << arguments[0] << " " << unknown;
      EXPECT_NE(make.err.find("make " + arguments[0] + ": unknown variable " + unknown), std::string::npos) << make.err;
    }
  }
}

}  // namespace
