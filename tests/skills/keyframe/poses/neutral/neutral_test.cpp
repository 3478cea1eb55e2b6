// Tests the shipped neutral pose: it finishes on its reset step and holds the walking network's default pose.
#include "skills/keyframe/poses/neutral/neutral.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/skills/skill_test_support.hpp"
#include "utils/units.hpp"

namespace {

TEST(Neutral, TheShippedPoseFinishesOnItsResetStepAndHoldsTheDefaultPose) {
  SkillWorld world;
  Neutral neutral(world.perception, world.modeling, world.action,
                  std::filesystem::path(PLAYER_SOURCE_DIR) / "skills/keyframe/poses/neutral/neutral.yaml");
  world.perception.time = 7.0;
  EXPECT_TRUE(neutral.execute(true));
  world.perception.time = 7.02;
  world.action.CommandList.clear();
  EXPECT_TRUE(neutral.execute(true));  // the get-up restarts it on every step

  std::map<std::string, double> target;
  for (const JointCommand& command : joint_commands(world.action.CommandList)) {
    EXPECT_EQ(target.count(command.name), 0u) << command.name << " driven twice";
    target[command.name] = std::stod(command.values.at(0));
  }
  ASSERT_EQ(target.size(), 23u);
  // e.g. left shoulder roll rad_to_deg(-1.4) = -80.21409131831524, written with all its digits
  for (std::size_t j = 0; j < t1::DEFAULT_POSE.size(); ++j)
    EXPECT_EQ(target[std::string(t1::MOTOR_NAMES[j])], rad_to_deg(t1::DEFAULT_POSE[j])) << t1::MOTOR_NAMES[j];
}

}  // namespace
