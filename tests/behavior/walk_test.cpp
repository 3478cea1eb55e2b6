// Tests the walking policy: the observation it feeds the network, the gait phase, the joint command texts
// and the checks on the network file.
#include "behavior/walk.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "utils/errors.hpp"
#include "utils/units.hpp"

namespace {

const std::filesystem::path TEST_DATA = PLAYER_TEST_DATA_DIR;
const std::filesystem::path SHIPPED_MODEL = std::filesystem::path(PLAYER_SOURCE_DIR) / "behavior/onnx/t12_policy.onnx";
// the placeholder network of tools/make_walk_policy.py: its last layer is zero, so it holds the default pose
const std::filesystem::path PLACEHOLDER_MODEL = TEST_DATA / "walk_placeholder.onnx";

// float rounding of observation values up to 8 in magnitude, plus the 9 digits of the literals
constexpr double FLOAT_TOLERANCE = 2e-6;

// snapshot and world model over a link that is never connected
struct Rig {
  Communication com{"127.0.0.1", 1};
  Perception perception{com};
  Modeling modeling{perception};
  Act action;

  Rig() {
    perception.joints_pos.positions.assign(23, 0.0);
    perception.joints_pos.speeds.assign(23, 0.0);
  }

  // a snapshot where every block of the observation has its own values
  void craft() {
    // R_team_torso maps torso x -> team y, torso y -> team z, torso z -> team x
    modeling.torso_xmat << 0, 0, 1,  //
        1, 0, 0,                     //
        0, 1, 0;
    modeling.torso_linvel = {1.0, 2.0, 3.0};
    perception.gyro_pos = {180.0, -90.0, 45.0};
    for (std::size_t i = 0; i < 23; ++i) {
      perception.joints_pos.positions[i] = 10.0 * static_cast<double>(i);  // [deg]
      perception.joints_pos.speeds[i] = -20.0 * static_cast<double>(i);    // [deg/s]
    }
    // the head's own angle and speed must not reach the network
    perception.joints_pos.positions[0] = 57.0;
    perception.joints_pos.positions[1] = -33.0;
    perception.joints_pos.speeds[0] = 400.0;
    perception.joints_pos.speeds[1] = -400.0;
  }
};

// the 85 observation values the crafted snapshot gives with the command (0.5, -0.25, 0.3) on the first call
std::array<double, 85> crafted_observation() {
  std::array<double, 85> obs{};
  const std::array<double, 12> head = {2.0,
                                       3.0,
                                       1.0,  // R^T (1, 2, 3) = (v_y, v_z, v_x)
                                       std::numbers::pi,
                                       -std::numbers::pi / 2,
                                       std::numbers::pi / 4,  // (180, -90, 45) deg/s in rad/s
                                       0.0,
                                       -1.0,
                                       0.0,  // R^T (0, 0, -1) = -(row 3) = (0, -1, 0)
                                       0.5,
                                       -0.25,
                                       0.3};  // the command
  // 10 i deg = i pi / 18 rad, minus the default angle; head entries 0
  const std::array<double, 23> angles = {
      0,         0,          0.34906585, 1.92359878, 0.698131701, 1.27266463, 1.04719755, -0.178269524,
      1.3962634, 1.17079633, 1.74532925, 2.11986218, 2.0943951,   2.26892803, 2.04346095, 2.81799388,
      2.7925268, 3.16705973, 3.14159265, 3.31612558, 3.0906585,   3.86519143, 3.83972435};
  // -20 i deg/s = -i pi / 9 rad/s; head entries 0
  const std::array<double, 23> speeds = {0,           0,           -0.698131701, -1.04719755, -1.3962634,  -1.74532925,
                                         -2.0943951,  -2.44346095, -2.7925268,   -3.14159265, -3.4906585,  -3.83972435,
                                         -4.1887902,  -4.53785606, -4.88692191,  -5.23598776, -5.58505361, -5.93411946,
                                         -6.28318531, -6.63225116, -6.98131701,  -7.33038286, -7.67944871};
  std::size_t k = 0;
  for (double v : head) obs[k++] = v;
  for (double v : angles) obs[k++] = v;
  for (double v : speeds) obs[k++] = v;
  k += 23;  // previous output: zeros before the first call
  // phase (0, pi): cos 0, cos pi, sin 0, sin pi
  obs[k++] = 1.0;
  obs[k++] = -1.0;
  obs[k++] = 0.0;
  obs[k++] = std::sin(std::numbers::pi);
  return obs;
}

// Each test network copies obs[first, first + 23) to its output, which the walk keeps as _last_action.
class ObservationSlice : public ::testing::TestWithParam<int> {};

TEST_P(ObservationSlice, NetworkSeesTheCraftedSnapshot) {
  const int first = GetParam();
  Rig rig;
  rig.craft();
  Walk walk(rig.perception, rig.modeling, rig.action, TEST_DATA / ("walk_obs_" + std::to_string(first) + ".onnx"));
  walk.execute({0.5, -0.25, 0.3});
  const std::array<double, 85> expected = crafted_observation();
  for (int i = 0; i < 23; ++i)
    EXPECT_NEAR(walk._last_action[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(first + i)],
                FLOAT_TOLERANCE)
        << "observation element " << first + i;
}

INSTANTIATE_TEST_SUITE_P(Walk, ObservationSlice, ::testing::Values(0, 23, 46, 62),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "Elements" + std::to_string(row.param) + "To" + std::to_string(row.param + 22);
                         });

TEST(Walk, DefaultPoseFromThePlaceholderNetwork) {
  Rig rig;
  rig.craft();
  Walk walk(rig.perception, rig.modeling, rig.action, PLACEHOLDER_MODEL);
  walk.execute({0.3, 0.0, 0.0});
  // zero output: targets (0 + default) * 180 / pi degrees, e.g. (-0.4 * 180) / pi = -22.91831180523293
  EXPECT_EQ(rig.action.CommandList,
            "(he1 0.0 0.0 20 2 0.0)"
            "(he2 0.0 0.0 20 2 0.0)"
            "(lae1 0.0 0.0 20 2 0.0)"
            "(lae2 -80.21409131831524 0.0 20 2 0.0)"
            "(lae3 0.0 0.0 20 2 0.0)"
            "(lae4 -22.91831180523293 0.0 20 2 0.0)"
            "(rae1 0.0 0.0 20 2 0.0)"
            "(rae2 80.21409131831524 0.0 20 2 0.0)"
            "(rae3 0.0 0.0 20 2 0.0)"
            "(rae4 22.91831180523293 0.0 20 2 0.0)"
            "(te1 0.0 0.0 50 3 0.0)"
            "(lle1 -11.459155902616464 0.0 30 3 0.0)"
            "(lle2 0.0 0.0 30 3 0.0)"
            "(lle3 0.0 0.0 30 3 0.0)"
            "(lle4 22.91831180523293 0.0 30 3 0.0)"
            "(lle5 -11.459155902616464 0.0 10 3 0.0)"
            "(lle6 0.0 0.0 10 3 0.0)"
            "(rle1 -11.459155902616464 0.0 30 3 0.0)"
            "(rle2 0.0 0.0 30 3 0.0)"
            "(rle3 0.0 0.0 30 3 0.0)"
            "(rle4 22.91831180523293 0.0 30 3 0.0)"
            "(rle5 -11.459155902616464 0.0 10 3 0.0)"
            "(rle6 0.0 0.0 10 3 0.0)");
  for (float a : walk._last_action) EXPECT_EQ(a, 0.0f);
}

// the shipped (trained) network fits the walking policy and gives finite targets near the default pose for a
// robot standing in it
TEST(Walk, ShippedNetworkGivesFiniteTargetsForAStandingRobot) {
  Rig rig;
  for (std::size_t i = 0; i < 23; ++i) rig.perception.joints_pos.positions[i] = rad_to_deg(Walk::DEFAULT_ANGLES[i]);
  Walk walk(rig.perception, rig.modeling, rig.action, SHIPPED_MODEL);
  for (int call = 0; call < 3; ++call) walk.execute({0.0, 0.0, 0.0});
  for (float a : walk._last_action) {
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_LT(std::abs(a), 1.0F);  // [rad] offsets from the default pose
  }
}

TEST(Walk, PreviousOutputComesBackAsObservation) {
  Rig rig;
  // this network outputs obs[58, 81) + 0.01 (i + 1) and takes any batch size
  Walk walk(rig.perception, rig.modeling, rig.action, TEST_DATA / "walk_feedback.onnx");
  walk.execute({0.0, 0.0, 0.0});
  walk.execute({0.0, 0.0, 0.0});
  for (std::size_t i = 0; i < 23; ++i) {
    const float offset = static_cast<float>(0.01 * static_cast<double>(i + 1));
    // first call: 0 + offset; second call: offset + offset
    EXPECT_EQ(walk._last_action[i], offset + offset) << "joint " << i;
  }
}

struct PhaseRow {
  const char* name;
  Eigen::Vector3d command;
  std::array<double, 4> shown;  // elements 81 to 84 on the first call
  friend void PrintTo(const PhaseRow& row, std::ostream* out) { *out << row.name; }
};

class PhaseShown : public ::testing::TestWithParam<PhaseRow> {};

TEST_P(PhaseShown, ByCommandLength) {
  Rig rig;
  Walk walk(rig.perception, rig.modeling, rig.action, TEST_DATA / "walk_obs_62.onnx");
  walk.execute(GetParam().command);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(walk._last_action[19 + i], static_cast<float>(GetParam().shown[i])) << "element " << 81 + i;
}

const double SIN_PI = std::sin(std::numbers::pi);  // 1.2246467991473532e-16, not 0
INSTANTIATE_TEST_SUITE_P(Walk, PhaseShown,
                         ::testing::Values(
                             // running phase (0, pi): (cos 0, cos pi, sin 0, sin pi)
                             PhaseRow{"LengthExactlyOneHundredthRuns", {0.01, 0.0, 0.0}, {1.0, -1.0, 0.0, SIN_PI}},
                             PhaseRow{"TurningOnTheSpotRuns", {0.0, 0.0, 0.3}, {1.0, -1.0, 0.0, SIN_PI}},
                             // standing phase (pi, pi): (cos pi, cos pi, sin pi, sin pi)
                             PhaseRow{"ZeroCommandStands", {0.0, 0.0, 0.0}, {-1.0, -1.0, SIN_PI, SIN_PI}},
                             PhaseRow{
                                 "JustBelowOneHundredthStands", {0.0, 0.00999, 0.0}, {-1.0, -1.0, SIN_PI, SIN_PI}}),
                         [](const ::testing::TestParamInfo<PhaseRow>& row) { return std::string(row.param.name); });

TEST(Walk, PhaseAdvancesAndWrapsOnEveryCall) {
  Rig rig;
  Walk running(rig.perception, rig.modeling, rig.action, TEST_DATA / "walk_obs_0.onnx");
  Walk standing(rig.perception, rig.modeling, rig.action, TEST_DATA / "walk_obs_0.onnx");
  running.execute({0.5, 0.0, 0.0});
  // (0 + dt + pi) mod 2 pi - pi and (pi + dt + pi) mod 2 pi - pi, dt = 2 pi 1.5 0.02
  EXPECT_EQ(running._phase[0], 0.1884955592153874);
  EXPECT_EQ(running._phase[1], -2.9530970943744057);
  EXPECT_EQ(running._phase_dt, 0.1884955592153876);

  standing.execute({0.0, 0.0, 0.0});
  for (int call = 1; call < 40; ++call) {
    running.execute({0.5, 0.0, 0.0});
    standing.execute({0.0, 0.0, 0.0});
  }
  // the oscillator runs freely whatever is shown to the network
  EXPECT_EQ(standing._phase, running._phase);
  // dt = 0.06 pi; 40 steps = 2.4 pi: (0 + 2.4 pi) wraps to 0.4 pi, (pi + 2.4 pi) wraps to -0.6 pi
  EXPECT_NEAR(running._phase[0], 0.4 * std::numbers::pi, 1e-12);
  EXPECT_NEAR(running._phase[1], -0.6 * std::numbers::pi, 1e-12);
}

TEST(Walk, RefusesASnapshotWithoutTwentyThreeJoints) {
  Rig rig;
  Walk walk(rig.perception, rig.modeling, rig.action, TEST_DATA / "walk_obs_0.onnx");
  rig.perception.joints_pos.speeds.pop_back();
  try {
    walk.execute({0.0, 0.0, 0.0});
    FAIL() << "a short joint record was accepted";
  } catch (const BadPerceptor& e) {
    EXPECT_STREQ(e.what(),
                 "walking observation: the snapshot holds 23 joint angles and 22 joint speeds, expected 23 of each");
  }
  EXPECT_EQ(rig.action.CommandList, "");
}

TEST(Walk, RunFailureIsAnInferenceError) {
  Rig rig;
  // free output dimensions pass the check at construction; the run gives 22 values, not 23
  const std::filesystem::path model = TEST_DATA / "walk_runtime_22.onnx";
  Walk walk(rig.perception, rig.modeling, rig.action, model);
  try {
    walk.execute({0.0, 0.0, 0.0});
    FAIL() << "the run succeeded";
  } catch (const InferenceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("walking network " + model.string() + ": ", 0), 0u) << e.what();
  }
  EXPECT_EQ(rig.action.CommandList, "");
}

// a run of many minutes is stopped once it has taken the budget; the next run is not stopped at once
TEST(Walk, ARunPastItsBudgetIsAnInferenceError) {
  Rig rig;
  const std::filesystem::path model = TEST_DATA / "walk_long_loop.onnx";
  Walk walk(rig.perception, rig.modeling, rig.action, model);
  EXPECT_EQ(walk.run_budget_ms, 1000);
  walk.run_budget_ms = 100;
  for (int run = 1; run <= 2; ++run) {
    try {
      walk.execute({0.0, 0.0, 0.0});
      FAIL() << "run " << run << " succeeded";
    } catch (const InferenceError& e) {
      EXPECT_EQ(std::string(e.what()), "walking network " + model.string() + ": run " + std::to_string(run) +
                                           " took longer than 100 ms and was stopped");
    }
  }
  EXPECT_EQ(rig.action.CommandList, "");
}

struct NonFiniteRow {
  const char* name;
  const char* file;   // in the test data folder
  int failing_run;    // the first run whose output is not finite
  const char* fault;  // the message after "walking network <path>: "
  friend void PrintTo(const NonFiniteRow& row, std::ostream* out) { *out << row.name; }
};

class NonFiniteOutput : public ::testing::TestWithParam<NonFiniteRow> {};

// The runs before the fault send their commands; the faulty run is an InferenceError naming the file and the run,
// sends nothing, and leaves the previous output as the one fed back
TEST_P(NonFiniteOutput, IsAnInferenceErrorOnTheRunItHappens) {
  const NonFiniteRow& row = GetParam();
  Rig rig;
  const std::filesystem::path model = TEST_DATA / row.file;
  Walk walk(rig.perception, rig.modeling, rig.action, model);
  for (int run = 1; run < row.failing_run; ++run) walk.execute({0.0, 0.0, 0.0});
  const std::string sent = rig.action.CommandList;
  const std::array<float, 23> fed_back = walk._last_action;
  try {
    walk.execute({0.0, 0.0, 0.0});
    FAIL() << "run " << row.failing_run << " succeeded";
  } catch (const InferenceError& e) {
    EXPECT_EQ(std::string(e.what()), "walking network " + model.string() + ": " + row.fault);
  }
  EXPECT_EQ(rig.action.CommandList, sent);
  EXPECT_EQ(walk._last_action, fed_back);
  for (const float a : walk._last_action) EXPECT_TRUE(std::isfinite(a));
}

INSTANTIATE_TEST_SUITE_P(Walk, NonFiniteOutput,
                         ::testing::Values(
                             // 1e30 * previous + 0.01 (i + 1): 0.01, then 1e28 + 0.01, then 1e58, beyond a float
                             NonFiniteRow{"GrowsBeyondAFloatOnRun3", "walk_blow_up.onnx", 3,
                                          "output \"continuous_actions\" value 1 is infinite on run 3"},
                             NonFiniteRow{"NanWeightOnRun1", "walk_nan_weight.onnx", 1,
                                          "output \"continuous_actions\" value 5 is nan on run 1"}),
                         [](const ::testing::TestParamInfo<NonFiniteRow>& row) { return std::string(row.param.name); });

struct BadModelRow {
  const char* name;
  const char* file;   // in the test data folder
  const char* fault;  // the message after "walking network <path>: "
  friend void PrintTo(const BadModelRow& row, std::ostream* out) { *out << row.name; }
};

class BadModel : public ::testing::TestWithParam<BadModelRow> {};

TEST_P(BadModel, FailsAtConstructionNamingFileAndFault) {
  Rig rig;
  const std::filesystem::path model = TEST_DATA / GetParam().file;
  try {
    Walk walk(rig.perception, rig.modeling, rig.action, model);
    FAIL() << "the network was accepted";
  } catch (const DataFileError& e) {
    EXPECT_EQ(std::string(e.what()), "walking network " + model.string() + ": " + GetParam().fault);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walk, BadModel,
    ::testing::Values(
        BadModelRow{"InputName", "walk_bad_input_name.onnx", "no input \"obs\" (inputs: \"observation\")"},
        BadModelRow{"InputWidth", "walk_bad_input_width.onnx",
                    "input \"obs\" is [1, 84] float, expected [1, 85] float"},
        BadModelRow{"InputBatch", "walk_bad_input_batch.onnx",
                    "input \"obs\" is [2, 85] float, expected [1, 85] float"},
        BadModelRow{"InputType", "walk_bad_input_type.onnx", "input \"obs\" is [1, 85] double, expected [1, 85] float"},
        BadModelRow{"ExtraInput", "walk_bad_extra_input.onnx", "input \"bias\" besides \"obs\" is never fed"},
        BadModelRow{"OutputName", "walk_bad_output_name.onnx",
                    "no output \"continuous_actions\" (outputs: \"actions\")"},
        BadModelRow{"OutputWidth", "walk_bad_output_width.onnx",
                    "output \"continuous_actions\" is [1, 22] float, expected [1, 23] float"},
        BadModelRow{"MissingFile", "no_such_network.onnx", "file not found"},
        BadModelRow{"Folder", ".", "not a regular file"}),
    [](const ::testing::TestParamInfo<BadModelRow>& row) { return std::string(row.param.name); });

TEST(Walk, FileThatIsNoNetworkCannotBeLoaded) {
  const std::filesystem::path model = std::filesystem::path(::testing::TempDir()) / "walk_not_a_network.onnx";
  std::ofstream(model) << "this is not a network\n";
  Rig rig;
  try {
    Walk walk(rig.perception, rig.modeling, rig.action, model);
    FAIL() << "the file was accepted";
  } catch (const DataFileError& e) {
    const std::string prefix = "walking network " + model.string() + ": cannot be loaded: ";
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
  }
  std::filesystem::remove(model);
}

}  // namespace
