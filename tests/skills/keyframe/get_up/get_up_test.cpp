// Tests the get-up skill run through the skills manager: settling in the neutral pose, the rest window, the
// choice of routine from the accelerometer, the routine's steps, the finish one step later, and resuming after an
// interruption; and that the shipped routines play to their end within the joints' ranges, and on the simulation
// clock while the play clock stands still.
#include "skills/keyframe/get_up/get_up.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "skills/skills_manager.hpp"
#include "tests/skills/skill_test_support.hpp"
#include "tests/support/server_messages.hpp"
#include "utils/errors.hpp"
#include "utils/units.hpp"

namespace {

// a non-symmetric file at gains 100 and 3 whose keyframes hold the head yaw at the given values
std::string head_yaw_routine(const std::string& delta, std::initializer_list<int> head_yaw) {
  std::string text = "symmetry: false\nkp: 100\nkd: 3\nkeyframes:\n";
  for (const int value : head_yaw)
    text += "  - delta: " + delta + "\n    motor_positions: {Head_yaw: " + std::to_string(value) + "}\n";
  return text;
}

// the command of one head yaw target at gains 100 and 3
std::string head_yaw(int value) { return "(he1 " + std::to_string(value) + " 0.0 120.0 3.3000000000000003 0.0)"; }

const std::string NEUTRAL = head_yaw(1);   // the test neutral pose
const std::string FRONT_0 = head_yaw(11);  // front routine, keyframe 0
const std::string BACK_0 = head_yaw(21);   // back routine, keyframe 0
const std::string BACK_1 = head_yaw(22);   // back routine, keyframe 1

const Eigen::Vector3d STILL(0.1, -0.2, 0.3);      // [deg/s]
const Eigen::Vector3d ON_BACK(9.8, 0.5, -0.4);    // [m/s^2]
const Eigen::Vector3d ON_FRONT(-9.8, -0.3, 0.6);  // [m/s^2]

class GetUpTest : public testing::Test {
 protected:
  explicit GetUpTest(const std::string& neutral_delta = "0")
      : manager(world.perception, world.modeling, world.action,
                DataFiles{"", folder.write("neutral.yaml", head_yaw_routine(neutral_delta, {1})),
                          folder.write("front.yaml", head_yaw_routine("0.05", {11, 12})),
                          folder.write("back.yaml", head_yaw_routine("0.05", {21, 22}))}),
        get_up(static_cast<GetUp&>(manager.get_skill_object("GetUp"))) {}

  // one cycle of the get-up branch, 0.02 s after the previous one; the commands it appended
  std::string step(const Eigen::Vector3d& gyro, const Eigen::Vector3d& acc, bool& finished) {
    world.perception.clock = 100.0 + 0.02 * cycle++;
    world.perception.gyro_pos = gyro;
    world.perception.acc = acc;
    world.action.CommandList.clear();
    finished = manager.execute("GetUp", manager);
    return world.action.CommandList;
  }

  std::string step(const Eigen::Vector3d& gyro, const Eigen::Vector3d& acc) {
    bool finished = true;
    const std::string commands = step(gyro, acc, finished);
    EXPECT_FALSE(finished) << "cycle " << cycle;
    return commands;
  }

  TempFolder folder;
  SkillWorld world;
  SkillsManager manager;
  GetUp& get_up;
  int cycle = 0;
};

TEST_F(GetUpTest, LyingStillOnTheBackPlaysTheBackRoutineAndFinishesOneStepAfterIt) {
  // steps 1, 2: neutral pose only, the window fills
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL);
  EXPECT_EQ(manager.current_skill_name, "GetUp");
  EXPECT_EQ(manager.previous_skill_name, std::nullopt);
  EXPECT_EQ(get_up.gyro_queue.size(), 1u);
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
  // step 3: three values at rest; the neutral pose, then the back routine's first keyframe in the same message
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL + BACK_0);
  EXPECT_EQ(get_up.chosen_get_up, &get_up.get_up_back);
  EXPECT_EQ(manager.current_sub_skill_name, "Neutral");
  // keyframe 0's clock started on step 3, runs out on step 6 (0.06 >= 0.05); keyframe 1 runs out on step 9
  for (int k = 4; k <= 6; ++k) EXPECT_EQ(step(STILL, ON_BACK), BACK_0) << "step " << k;
  for (int k = 7; k <= 9; ++k) EXPECT_EQ(step(STILL, ON_BACK), BACK_1) << "step " << k;
  EXPECT_TRUE(get_up.has_get_up);
  EXPECT_EQ(manager.current_skill_name, "GetUp");
  // step 10: finished, nothing appended
  bool finished = false;
  EXPECT_EQ(step(STILL, ON_BACK, finished), "");
  EXPECT_TRUE(finished);
  EXPECT_EQ(manager.current_skill_name, std::nullopt);
  EXPECT_EQ(manager.previous_skill_name, "GetUp");
  // the next get-up starts afresh in the neutral pose
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL);
  EXPECT_EQ(get_up.gyro_queue.size(), 1u);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
  EXPECT_FALSE(get_up.has_get_up);
}

enum class Choice { NONE, FRONT, BACK };

struct ChoiceCase {
  const char* name;
  Eigen::Vector3d gyro;  // [deg/s]
  Eigen::Vector3d acc;   // [m/s^2]
  Choice expected;
};

void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

class GetUpChoice : public GetUpTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(GetUpChoice, IsMadeOnTheThirdStepFromStrictLimits) {
  step(GetParam().gyro, GetParam().acc);
  step(GetParam().gyro, GetParam().acc);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
  const std::string commands = step(GetParam().gyro, GetParam().acc);
  const KeyframeSkill* expected = GetParam().expected == Choice::FRONT  ? &get_up.get_up_front
                                  : GetParam().expected == Choice::BACK ? &get_up.get_up_back
                                                                        : nullptr;
  EXPECT_EQ(get_up.chosen_get_up, expected);
  EXPECT_EQ(commands, NEUTRAL + (GetParam().expected == Choice::FRONT  ? FRONT_0
                                 : GetParam().expected == Choice::BACK ? BACK_0
                                                                       : ""));
}

INSTANTIATE_TEST_SUITE_P(
    GetUp, GetUpChoice,
    testing::Values(ChoiceCase{"on_back", STILL, ON_BACK, Choice::BACK},
                    ChoiceCase{"on_front", STILL, ON_FRONT, Choice::FRONT},
                    ChoiceCase{"x_exactly_8", STILL, {8.0, 0.0, 0.0}, Choice::NONE},
                    ChoiceCase{"x_just_above_8", STILL, {8.000001, 0.0, 0.0}, Choice::BACK},
                    ChoiceCase{"x_exactly_minus_8", STILL, {-8.0, 0.0, 0.0}, Choice::NONE},
                    ChoiceCase{"x_just_below_minus_8", STILL, {-8.000001, 0.0, 0.0}, Choice::FRONT},
                    ChoiceCase{"y_exactly_2", STILL, {9.8, 2.0, 0.0}, Choice::NONE},
                    ChoiceCase{"y_exactly_minus_2", STILL, {-9.8, -2.0, 0.0}, Choice::NONE},
                    ChoiceCase{"y_just_below_2", STILL, {9.8, 1.999999, 0.0}, Choice::BACK},
                    ChoiceCase{"z_exactly_3", STILL, {9.8, 0.0, 3.0}, Choice::NONE},
                    ChoiceCase{"z_exactly_minus_3", STILL, {-9.8, 0.0, -3.0}, Choice::NONE},
                    ChoiceCase{"z_just_below_3", STILL, {-9.8, 0.0, -2.999999}, Choice::FRONT},
                    ChoiceCase{"standing", STILL, {0.0, 0.0, 9.8}, Choice::NONE},
                    ChoiceCase{"gyro_exactly_2_5", {0.0, 2.5, 0.0}, ON_BACK, Choice::NONE},
                    ChoiceCase{"gyro_exactly_minus_2_5", {0.0, 0.0, -2.5}, ON_BACK, Choice::NONE},
                    ChoiceCase{"gyro_just_below_2_5", {2.499999, -2.499999, 2.499999}, ON_BACK, Choice::BACK}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(GetUpTest, OneRestlessValueDelaysTheChoiceUntilThreeNewerValuesReplacedIt) {
  step(STILL, ON_BACK);
  step({-3.0, 1.0, 0.0}, ON_BACK);
  EXPECT_EQ(get_up.gyro_queue.back(), 3.0);  // the largest absolute component
  step(STILL, ON_BACK);
  step(STILL, ON_BACK);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);  // 3.0 is still in the window
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL + BACK_0);
  EXPECT_EQ(get_up.gyro_queue.size(), GetUp::STABILITY_THRESHOLD_CYCLES);
}

TEST_F(GetUpTest, LyingOnTheSideWaitsAndTestsAgainOnEveryStep) {
  const Eigen::Vector3d on_side(0.5, 9.8, 0.2);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(step(STILL, on_side), NEUTRAL);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
  // the window is full already: the first step on the front chooses
  EXPECT_EQ(step(STILL, ON_FRONT), NEUTRAL + FRONT_0);
}

// with from_side a robot on a side gets the routine of the way it leans once it has lain so for SIDE_WAIT_STEPS
// steps in a row (the steps that feed the window), at rest or not; without it, never
struct SideCase {
  const char* name;
  Eigen::Vector3d gyro;  // [deg/s]
  Eigen::Vector3d acc;   // [m/s^2]
  Choice with_option;    // after SIDE_WAIT_STEPS steps with from_side (without it: none)
};

void PrintTo(const SideCase& row, std::ostream* out) { *out << row.name; }

class GetUpFromSide : public GetUpTest, public testing::WithParamInterface<SideCase> {
 protected:
  // the choice after `steps` steps of the row's readings
  const KeyframeSkill* after(int steps, bool from_side) {
    get_up.from_side = from_side;
    for (int k = 0; k < steps; ++k) step(GetParam().gyro, GetParam().acc);
    return get_up.chosen_get_up;
  }
  const KeyframeSkill* expected() const {
    return GetParam().with_option == Choice::FRONT  ? &get_up.get_up_front
           : GetParam().with_option == Choice::BACK ? &get_up.get_up_back
                                                    : nullptr;
  }
};

TEST_P(GetUpFromSide, ChoosesAfterTheWaitOnlyWithTheOption) {
  EXPECT_EQ(after(GetUp::SIDE_WAIT_STEPS - 1, true), nullptr);
  EXPECT_EQ(after(1, true), expected());
}

TEST_P(GetUpFromSide, WithoutTheOptionNothingIsChosen) { EXPECT_EQ(after(3 * GetUp::SIDE_WAIT_STEPS, false), nullptr); }

constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(GetUp, GetUpFromSide,
                         testing::Values(SideCase{"left_side", STILL, {0.0, 9.8, 0.3}, Choice::BACK},
                                         SideCase{"right_side", STILL, {0.0, -9.8, -0.3}, Choice::BACK},
                                         SideCase{"leaning_back", STILL, {1.6, -9.6, 0.2}, Choice::BACK},
                                         SideCase{"leaning_front", STILL, {-1.6, 9.6, 0.2}, Choice::FRONT},
                                         SideCase{"just_in_front", STILL, {-0.000001, 9.8, 0.0}, Choice::FRONT},
                                         SideCase{"y_exactly_2_on_the_back", STILL, {9.6, 2.0, 0.0}, Choice::BACK},
                                         SideCase{
                                             "y_exactly_minus_2_on_the_front", STILL, {-9.6, -2.0, 0.0}, Choice::FRONT},
                                         SideCase{"propped_up_z_3", STILL, {0.0, 9.3, 3.0}, Choice::NONE},
                                         SideCase{"propped_down_z_minus_3", STILL, {0.0, -9.3, -3.0}, Choice::NONE},
                                         SideCase{"not_at_rest", {0.0, 0.0, 2.5}, {0.0, 9.8, 0.0}, Choice::BACK},
                                         SideCase{"gyro_nan", {NAN_, 0.0, 0.0}, {0.0, 9.8, 0.0}, Choice::BACK},
                                         SideCase{"acc_x_nan", STILL, {NAN_, 9.8, 0.0}, Choice::NONE},
                                         SideCase{"acc_y_nan", STILL, {0.0, NAN_, 0.0}, Choice::NONE},
                                         SideCase{"acc_z_nan", STILL, {0.0, 9.8, NAN_}, Choice::NONE},
                                         SideCase{"acc_x_infinite", STILL, {-INF, 9.8, 0.0}, Choice::NONE},
                                         SideCase{"acc_y_infinite", STILL, {0.0, INF, 0.0}, Choice::NONE}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(GetUpTest, FromSideCountsOnlyStepsInARowOnASide) {
  get_up.from_side = true;
  const Eigen::Vector3d on_side(1.0, 9.8, 0.2);
  for (int k = 0; k < GetUp::SIDE_WAIT_STEPS - 1; ++k) step(STILL, on_side);
  // one step off the side starts the count again; so does a new get-up
  step({3.0, 0.0, 0.0}, {0.0, 1.9, 9.6});
  for (int k = 0; k < GetUp::SIDE_WAIT_STEPS - 1; ++k) step(STILL, on_side);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
  // the 50th step in a row chooses, the robot moving or not
  EXPECT_EQ(step({30.0, 0.0, 0.0}, on_side), NEUTRAL + BACK_0);
  manager.execute("Neutral", manager);
  for (int k = 0; k < GetUp::SIDE_WAIT_STEPS - 1; ++k) step(STILL, on_side);
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
  EXPECT_EQ(step(STILL, on_side), NEUTRAL + BACK_0);
}

TEST_F(GetUpTest, AnInterruptedGetUpResumesWhereItStopped) {
  // Settling: two values in the window, then some cycles without get-up
  step(STILL, ON_BACK);
  step(STILL, ON_BACK);
  cycle += 10;
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL + BACK_0);  // the window kept its two values
  // Playing: keyframe 0 since the step above; 10 cycles pass, its time runs out on the first resumed step
  cycle += 10;
  EXPECT_EQ(step(STILL, ON_BACK), BACK_0);
  EXPECT_EQ(get_up.get_up_back.keyframe_step, 1u);
  EXPECT_EQ(step(STILL, ON_BACK), BACK_1);
  cycle += 10;
  EXPECT_EQ(step(STILL, ON_BACK), BACK_1);  // the routine ends here
  // Done: an interruption now still finishes at once on the next step
  cycle += 10;
  bool finished = false;
  EXPECT_EQ(step(STILL, ON_BACK, finished), "");
  EXPECT_TRUE(finished);
}

TEST_F(GetUpTest, AnotherSkillRunInBetweenRestartsTheGetUp) {
  step(STILL, ON_BACK);
  step(STILL, ON_BACK);
  manager.execute("Neutral", manager);
  EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL);
  EXPECT_EQ(get_up.gyro_queue.size(), 1u);
}

TEST_F(GetUpTest, IsReadyWhileFallen) {
  world.modeling.is_fallen = true;
  EXPECT_TRUE(get_up.is_ready(manager));
  world.modeling.is_fallen = false;
  EXPECT_FALSE(get_up.is_ready(manager));
}

class GetUpSlowNeutral : public GetUpTest {
 protected:
  GetUpSlowNeutral() : GetUpTest("0.1") {}
};

TEST_F(GetUpSlowNeutral, ANeutralPoseThatNeverFinishesIsHeldForEver) {
  // restarted on every step, a pose of delta 0.1 never reports finished: the window is never fed
  for (int k = 0; k < 20; ++k) EXPECT_EQ(step(STILL, ON_BACK), NEUTRAL);
  EXPECT_TRUE(get_up.gyro_queue.empty());
  EXPECT_EQ(get_up.chosen_get_up, nullptr);
}

TEST(GetUpShipped, RoutinesPlayToTheirEndWithinTheJointRanges) {
  SkillWorld world;
  const std::filesystem::path folder = std::filesystem::path(PLAYER_SOURCE_DIR) / "skills/keyframe/get_up";
  GetUp get_up(world.perception, world.modeling, world.action, folder / "get_up_front.yaml",
               folder / "get_up_back.yaml");
  for (KeyframeSkill* routine : {&get_up.get_up_front, &get_up.get_up_back}) {
    bool finished = false;
    int steps = 0;
    for (; !finished && steps < 1000; ++steps) {  // 20 s at most
      world.perception.clock = 0.02 * steps;
      world.action.CommandList.clear();
      finished = routine->execute(steps == 0);
      for (const JointCommand& command : joint_commands(world.action.CommandList)) {
        const int j = t1::joint_of_motor(command.name);
        ASSERT_GE(j, 0) << command.name;
        const double position = std::stod(command.values.at(0));  // [deg]
        const double low = rad_to_deg(t1::JOINTS[static_cast<std::size_t>(j)].lower);
        const double high = rad_to_deg(t1::JOINTS[static_cast<std::size_t>(j)].upper);
        EXPECT_TRUE(position >= low && position <= high)
            << command.name << " at " << position << " in keyframe " << routine->keyframe_step;
      }
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(routine->keyframe_step, routine->keyframes.size());
  }
}

// the front routine rolls onto the back and then plays the back routine's keyframes, written out per motor: they
// must send what the back routine sends (tools/train/join_get_up.py writes them again after a change)
TEST(GetUpShipped, FrontRoutineEndsWithTheBackRoutine) {
  SkillWorld world;
  const std::filesystem::path folder = std::filesystem::path(PLAYER_SOURCE_DIR) / "skills/keyframe/get_up";
  GetUp get_up(world.perception, world.modeling, world.action, folder / "get_up_front.yaml",
               folder / "get_up_back.yaml");
  const std::vector<Keyframe>& front = get_up.get_up_front.keyframes;
  const std::vector<Keyframe>& back = get_up.get_up_back.keyframes;
  ASSERT_GT(front.size(), back.size());
  const std::size_t roll = front.size() - back.size();
  const auto sorted = [](std::vector<KeyframeCommand> commands) {
    std::sort(commands.begin(), commands.end(),
              [](const KeyframeCommand& a, const KeyframeCommand& b) { return a.motor < b.motor; });
    return commands;
  };
  for (std::size_t k = 0; k < back.size(); ++k) {
    SCOPED_TRACE("back keyframe " + std::to_string(k));
    EXPECT_EQ(front[roll + k].delta, back[k].delta);
    const std::vector<KeyframeCommand> f = sorted(front[roll + k].commands);
    const std::vector<KeyframeCommand> b = sorted(back[k].commands);
    ASSERT_EQ(f.size(), b.size());
    for (std::size_t c = 0; c < f.size(); ++c) {
      EXPECT_EQ(f[c].motor, b[c].motor);
      EXPECT_EQ(number_text(f[c].position), number_text(b[c].position)) << b[c].motor;
      EXPECT_EQ(number_text(f[c].kp), number_text(b[c].kp)) << b[c].motor;
      EXPECT_EQ(number_text(f[c].kd), number_text(b[c].kd)) << b[c].motor;
    }
  }
}

// The real server's play clock stands at 0.0 in every message while its simulation clock runs: the shipped get-up,
// fed each cycle's message, settles, chooses the back routine and plays it to its end (5.06 s of keyframes). A
// simulation clock that jumps once, back or ahead, in the middle of the routine leaves it playing on: it never
// stands still for the size of the jump (100 s back stood it still for 100 s) nor runs out more than
// Perception::MAX_CLOCK_STEP early.
struct ClockJump {
  const char* name;
  double jump;       // [s] added to the simulation clock from cycle 100 on
  int least_cycles;  // the routine's length on this clock
  friend void PrintTo(const ClockJump& row, std::ostream* out) { *out << row.name; }
};

class GetUpOnTheSimulationClock : public testing::TestWithParam<ClockJump> {};

TEST_P(GetUpOnTheSimulationClock, TheShippedGetUpFinishesWhileThePlayClockStandsStill) {
  SkillWorld world;
  const std::filesystem::path root = PLAYER_SOURCE_DIR;
  SkillsManager manager(
      world.perception, world.modeling, world.action,
      DataFiles{"", root / "skills/keyframe/poses/neutral/neutral.yaml",
                root / "skills/keyframe/get_up/get_up_front.yaml", root / "skills/keyframe/get_up/get_up_back.yaml"});
  const GetUp& get_up = static_cast<GetUp&>(manager.get_skill_object("GetUp"));
  MessageScene scene;
  scene.time = 0.0;
  scene.torso[2] = 0.2;  // [m] lying
  for (int i = 0; i < 3; ++i) {
    scene.gyro[i] = STILL[i];
    scene.acc[i] = ON_BACK[i];
  }
  bool finished = false;
  int cycles = 0;
  for (; !finished && cycles < 500; ++cycles) {  // 10 s at most
    scene.now = 480.0 + 0.02 * cycles + (cycles >= 100 ? GetParam().jump : 0.0);
    world.perception.take_in(server_message(scene));
    world.modeling.update();
    world.action.CommandList.clear();
    finished = manager.execute("GetUp", manager);
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(get_up.chosen_get_up, &get_up.get_up_back);
  EXPECT_EQ(get_up.get_up_back.keyframe_step, get_up.get_up_back.keyframes.size());
  // steps 1, 2: the neutral pose; steps 3-258: the keyframes, ceil(delta / 0.02) steps each (22 + 23 + 21 + 36 +
  // 19 + 51 + 14 + 7 + 44 + 15 + 3 = 255) and one more for the first; step 259: finished
  EXPECT_GE(cycles, GetParam().least_cycles);
  EXPECT_LE(cycles, 259 + 1);
  EXPECT_EQ(world.perception.time, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, GetUpOnTheSimulationClock,
                         ::testing::Values(ClockJump{"steady", 0.0, 259},
                                           // the cycle of the jump counts as no time at all
                                           ClockJump{"back_100_s", -100.0, 259},
                                           // it counts as MAX_CLOCK_STEP, 50 cycles
                                           ClockJump{"ahead_100_s", 100.0, 259 - 50}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
