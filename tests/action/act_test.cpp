// Tests the command texts appended by the effector command builder and its joint tables.
#include "action/act.hpp"

#include <gtest/gtest.h>

#include <array>

#include "represetations/joints.hpp"
#include "utils/errors.hpp"

namespace {

// The number's type decides its text: the integer -26 prints as "-26", the double as "-26.0".
// CommandList accumulates, hence the clear() between commands.
TEST(Act, CreateAndBeamTexts) {
  Act act;
  act.Create("T1", "test", 3);
  EXPECT_EQ(act.CommandList, "(init T1 test 3)");
  act.CommandList.clear();
  act.Beam(std::int64_t{-26}, std::int64_t{0}, std::int64_t{0});
  EXPECT_EQ(act.CommandList, "(beam -26 0 0)");
  act.CommandList.clear();
  act.Beam(-26.0, 0.0, 0.0);
  EXPECT_EQ(act.CommandList, "(beam -26.0 0.0 0.0)");
}

// Joint 1 is he2 and joint 0 is he1, so commands follow the order of the list given, not the joint
// numbering. Each command holds position, speed, kp, kd and torque; the integer gain stays "2" and
// the torque keeps the sign of -0.0.
TEST(Act, SetJointsWritesLeftOutListsAsFloatingZero) {
  Act act;
  const std::array<int, 2> joints{1, 0};
  const std::array<int, 2> kv{2, 2};
  const std::array<double, 2> torque{-0.0, 0.25};
  act.SetJoints(joints, {}, {}, {}, kv, torque);
  EXPECT_EQ(act.CommandList, "(he2 0.0 0.0 0.0 2 -0.0)(he1 0.0 0.0 0.0 2 0.25)");
}

TEST(Act, CommandsOfOneCycleFollowEachOtherWithoutSeparator) {
  Act act;
  act.Beam(std::int64_t{-26}, std::int64_t{0}, std::int64_t{0});
  const std::array<int, 1> joint{JointsList::HEAD_YAW};
  const std::array<int, 1> kv{2};
  act.SetJoints(joint, {}, {}, {}, kv);
  EXPECT_EQ(act.CommandList, "(beam -26 0 0)(he1 0.0 0.0 0.0 2 0.0)");
}

// With one joint, only index 0 of each list is read. The same gains list is passed twice, which is
// why 50 appears twice.
TEST(Act, SetJointsUsesOnlyTheFirstValuesAndNothingForNoJoints) {
  Act act;
  act.SetJoints(std::span<const int>{});
  EXPECT_EQ(act.CommandList, "");
  const std::array<int, 1> joint{JointsList::WAIST};
  const std::array<double, 3> positions{1.5, 2.5, 3.5};
  const std::array<int, 3> gains{50, 60, 70};
  act.SetJoints(joint, positions, {}, gains, gains);
  EXPECT_EQ(act.CommandList, "(te1 1.5 0.0 50 50 0.0)");
}

TEST(Act, SetJointsRefusesBadIndicesAndShortLists) {
  Act act;
  // The robot has 23 joints, numbered 0 to 22, so 23 is the first index out of range.
  const std::array<int, 1> bad_joint{23};
  EXPECT_THROW(act.SetJoints(bad_joint), CommandError);
  const std::array<int, 2> joints{0, 1};
  const std::array<double, 1> short_list{1.0};
  EXPECT_THROW(act.SetJoints(joints, short_list), CommandError);
  // The short list covers joint 0 but not joint 1; the text must still be empty, so no command for
  // joint 0 may be left behind.
  EXPECT_EQ(act.CommandList, "");
}

TEST(Act, MotorTargetScalesTheGains) {
  Act act;
  // kp 100 * 1.2 = 120.0 (floating), kd 3 * 1.1 = 3.3000000000000003
  act.set_motor_target_position("lle4", std::int64_t{30}, std::int64_t{100}, std::int64_t{3});
  EXPECT_EQ(act.CommandList, "(lle4 30 0.0 120.0 3.3000000000000003 0.0)");
  act.CommandList.clear();
  act.set_motor_target_position("lle4", -0.0, 1.5, 50.0);
  // The expected digits include double rounding: 1.5 * 1.2 gives 1.7999999999999998, so
  // rearranging the multiplication can change the text.
  EXPECT_EQ(act.CommandList, "(lle4 -0.0 0.0 1.7999999999999998 55.00000000000001 0.0)");
}

TEST(Act, TablesAgreeWithTheJointOrder) {
  EXPECT_EQ(*Act::server_name_of("Head_pitch"), "he2");
  EXPECT_EQ(*Act::server_name_of("Right_Ankle_Roll"), "rle6");
  EXPECT_EQ(Act::server_name_of("Head_Pitch"), nullptr);  // names are case-sensitive
  EXPECT_EQ(t1::MOTOR_NAMES[JointsList::LEFT_KNEE_PITCH], "lle4");
  const SymmetryGroup* roll = Act::symmetry_group_of("Hip_Roll");
  // Stops the test here on a null result, because the next lines dereference it.
  ASSERT_NE(roll, nullptr);
  EXPECT_TRUE(roll->inverted);
  EXPECT_EQ(roll->motors[0], "Left_Hip_Roll");
  EXPECT_FALSE(Act::symmetry_group_of("Knee_Pitch")->inverted);
  for (const SymmetryGroup& group : Act::MOTOR_SYMMETRY)
    for (int m = 0; m < group.motor_count; ++m) EXPECT_NE(Act::server_name_of(group.motors[m]), nullptr);
}

}  // namespace
