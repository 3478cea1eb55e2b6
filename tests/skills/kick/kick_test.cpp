// Tests the kick skill: the foot on the ball's side in the robot's heading frame kicks, the left foot with the
// mirror image of the right foot's routine unless a left foot's file lies beside it; a kick ends with its routine and
// the next one chooses again; the shipped routine reads and every target of both feet lies in its joint's range.
#include "skills/kick/kick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <variant>

#include "represetations/t1_joints.hpp"
#include "skills/skills_manager.hpp"
#include "tests/skills/skill_test_support.hpp"

namespace {

// the right hip pitched forward 40 deg for two steps, then the left knee bent 20 deg for one
const char* ROUTINE =
    "symmetry: false\nkp: 100\nkd: 3\nkeyframes:\n"
    "  - delta: 0.02\n    motor_positions: {Right_Hip_Pitch: -40}\n"
    "  - delta: 0\n    motor_positions: {Left_Knee_Pitch: 20}\n";

struct FootCase {
  const char* name;
  double heading;         // [deg] of the torso
  double ball_x, ball_y;  // [m] team frame, the torso at the origin
  const char* first;      // the motor of the first step's command
};

void PrintTo(const FootCase& row, std::ostream* out) { *out << row.name; }

class KickTest : public testing::Test {
 protected:
  KickTest() : kick(world.perception, world.modeling, world.action, folder.write("kick.yaml", ROUTINE)) {}

  // the robot at the origin with the heading, the ball estimate at (x, y)
  void place(double heading_deg, double x, double y) {
    const double half = heading_deg * std::numbers::pi / 360.0;
    world.perception.quat_pos = {std::cos(half), 0.0, 0.0, std::sin(half)};
    world.perception.torso_pos = {0.0, 0.0, 0.66};
    world.modeling.ball_abs_pos = {x, y, 0.11};
  }

  // one step at the snapshot clock; the motor of its only command
  std::string step(bool reset, double clock, bool& finished) {
    world.perception.clock = clock;
    world.action.CommandList.clear();
    finished = kick.execute(reset);
    const auto commands = joint_commands(world.action.CommandList);
    if (commands.size() != 1) return std::to_string(commands.size()) + " commands";
    return commands[0].name;
  }

  TempFolder folder;
  SkillWorld world;
  Kick kick;
};

class KickFoot : public KickTest, public testing::WithParamInterface<FootCase> {};

TEST_P(KickFoot, TheFootOnTheBallsSideKicks) {
  place(GetParam().heading, GetParam().ball_x, GetParam().ball_y);
  bool finished = true;
  EXPECT_EQ(step(true, 1.0, finished), GetParam().first);
  EXPECT_FALSE(finished);
}

INSTANTIATE_TEST_SUITE_P(Kick, KickFoot,
                         testing::Values(FootCase{"ahead_right", 0, 0.3, -0.1, "rle1"},
                                         FootCase{"ahead_left", 0, 0.3, 0.1, "lle1"},
                                         // facing +y, a ball at +x lies to the right
                                         FootCase{"facing_left_ball_right", 90, 0.1, 0.3, "rle1"},
                                         FootCase{"facing_left_ball_left", 90, -0.1, 0.3, "lle1"},
                                         FootCase{"facing_back_ball_left", 180, -0.3, -0.1, "lle1"},
                                         FootCase{"facing_back_ball_right", 180, -0.3, 0.1, "rle1"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(KickTest, AKickEndsWithItsRoutineAndTheNextOneChoosesItsFootAgain) {
  place(0, 0.3, 0.1);
  bool finished = false;
  EXPECT_EQ(step(true, 1.00, finished), "lle1");
  EXPECT_EQ(step(false, 1.02, finished), "lle1");
  EXPECT_FALSE(finished);
  // the mirror image of the left knee is the right one
  EXPECT_EQ(step(false, 1.04, finished), "rle4");
  EXPECT_FALSE(finished);
  // the step after the routine's end appends nothing
  EXPECT_EQ(step(false, 1.06, finished), "0 commands");
  EXPECT_TRUE(finished);
  place(0, 0.3, -0.1);
  EXPECT_EQ(step(false, 1.08, finished), "rle1");
}

TEST(KickLeftFile, ALeftFootsFileBesideTheRightOnesIsPlayedAsItIsInsteadOfTheMirrorImage) {
  TempFolder folder;
  const std::filesystem::path right = folder.write("kick.yaml", ROUTINE);
  // the left knee bent 30 deg: its mirror image would be the right knee, the right routine's mirror the left hip
  folder.write("kick_left.yaml",
               "symmetry: false\nkp: 100\nkd: 3\nkeyframes:\n"
               "  - delta: 0\n    motor_positions: {Left_Knee_Pitch: 30}\n");
  EXPECT_EQ(Kick::left_file_of(right), folder.path / "kick_left.yaml");
  SkillWorld world;
  Kick kick(world.perception, world.modeling, world.action, right);
  world.perception.torso_pos = {0.0, 0.0, 0.66};
  for (const auto& [ball_y, motor] : {std::pair{0.1, "lle4"}, std::pair{-0.1, "rle1"}}) {
    world.modeling.ball_abs_pos = {0.3, ball_y, 0.11};
    world.action.CommandList.clear();
    kick.execute(true);
    const auto commands = joint_commands(world.action.CommandList);
    ASSERT_EQ(commands.size(), 1u) << motor;
    EXPECT_EQ(commands[0].name, motor);
  }
}

TEST(KickShipped, BothFeetsRoutinesReadAndKeepEveryTargetInItsJointsRange) {
  SkillWorld world;
  const std::filesystem::path root = PLAYER_SOURCE_DIR;
  SkillsManager manager(world.perception, world.modeling, world.action,
                        DataFiles{"", root / "skills/keyframe/poses/neutral/neutral.yaml",
                                  root / "skills/keyframe/get_up/get_up_front.yaml",
                                  root / "skills/keyframe/get_up/get_up_back.yaml", root / "skills/kick/kick.yaml"});
  const auto& kick = dynamic_cast<const Kick&>(manager.get_skill_object("Kick"));
  for (const KeyframeSkill* routine : {&kick.right_kick, &kick.left_kick}) {
    ASSERT_FALSE(routine->keyframes.empty());
    for (std::size_t k = 0; k < routine->keyframes.size(); ++k) {
      const Keyframe& keyframe = routine->keyframes[k];
      EXPECT_EQ(keyframe.failure, "") << "keyframe " << k;
      for (const KeyframeCommand& command : keyframe.commands) {
        const t1::JointFacts& joint = t1::JOINTS[static_cast<std::size_t>(t1::joint_of_motor(command.motor))];
        const double angle =
            std::visit([](auto v) { return static_cast<double>(v); }, command.position) * std::numbers::pi / 180.0;
        EXPECT_GE(angle, joint.lower - 1e-9) << "keyframe " << k << " " << joint.readable;
        EXPECT_LE(angle, joint.upper + 1e-9) << "keyframe " << k << " " << joint.readable;
      }
    }
  }
}

}  // namespace
