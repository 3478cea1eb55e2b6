// Tests the joint table of model "T1": names that find their joint, and a default pose inside the ranges.
#include "represetations/t1_joints.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace {

TEST(T1Joints, EveryNameFindsItsOwnJointAndNoOther) {
  std::set<std::string_view> names;
  // The index j is itself the expected answer: a lookup by name must return the position of its
  // row in JOINTS, so a name that finds another row fails here.
  for (std::size_t j = 0; j < t1::JOINTS.size(); ++j) {
    const t1::JointFacts& joint = t1::JOINTS[j];
    EXPECT_EQ(t1::joint_of_motor(joint.motor), static_cast<int>(j)) << joint.motor;
    EXPECT_EQ(t1::joint_of_readable(joint.readable), static_cast<int>(j)) << joint.readable;
    // All three kinds of name share one set, so a motor name that equals some readable or
    // perceptor name fails as well, not just a repeat within one kind.
    for (const std::string_view name : {joint.readable, joint.motor, joint.perceptor})
      EXPECT_TRUE(names.insert(name).second) << name << " names two joints";
  }
  EXPECT_EQ(t1::joint_of_motor("he3"), -1);
  EXPECT_EQ(t1::joint_of_readable("head_yaw"), -1);  // names are case-sensitive
  // Ties the JointsList constants to rows of the table; the loop above would still pass if rows
  // traded places.
  EXPECT_EQ(t1::MOTOR_NAMES[JointsList::LEFT_KNEE_PITCH], "lle4");
  EXPECT_EQ(t1::JOINTS[JointsList::RIGHT_ANKLE_ROLL].readable, "Right_Ankle_Roll");
}

TEST(T1Joints, TheDefaultPoseAndZeroLieWithinEveryRange) {
  for (const t1::JointFacts& joint : t1::JOINTS) {
    EXPECT_LT(joint.lower, joint.upper) << joint.readable;
    // Both ends are allowed, so a default angle may lie exactly on a limit.
    EXPECT_TRUE(joint.lower <= joint.default_angle && joint.default_angle <= joint.upper) << joint.readable;
    EXPECT_TRUE(joint.lower <= 0.0 && 0.0 <= joint.upper) << joint.readable;
    EXPECT_GT(joint.force_limit, 0.0) << joint.readable;
  }
}

}  // namespace
