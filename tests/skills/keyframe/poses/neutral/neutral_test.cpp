// Tests the shipped neutral pose: it finishes on its reset step and holds the walking network's default pose but
// for the arms, which are forward and less far out.
#include "skills/keyframe/poses/neutral/neutral.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/skills/skill_test_support.hpp"
#include "utils/units.hpp"

namespace {

TEST(Neutral, TheShippedPoseFinishesOnItsResetStepAndHoldsTheDefaultPoseButTheArms) {
  SkillWorld world;
  Neutral neutral(world.perception, world.modeling, world.action,
                  std::filesystem::path(PLAYER_SOURCE_DIR) / "skills/keyframe/poses/neutral/neutral.yaml");
  world.perception.clock = 7.0;
  EXPECT_TRUE(neutral.execute(true));
  world.perception.clock = 7.02;
  world.action.CommandList.clear();
  EXPECT_TRUE(neutral.execute(true));  // the get-up restarts it on every step

  std::map<std::string, double> target;
  for (const JointCommand& command : joint_commands(world.action.CommandList)) {
    EXPECT_EQ(target.count(command.name), 0u) << command.name << " driven twice";
    target[command.name] = std::stod(command.values.at(0));
  }
  ASSERT_EQ(target.size(), 23u);
  // the arms 30 deg forward and rolled out 60 deg; every other joint as in the default pose, e.g. left knee pitch
  // rad_to_deg(0.4) = 22.91831180523293, written with all its digits
  // (motors lae1, rae1: shoulder pitch; lae2, rae2: shoulder roll)
  const std::map<std::string, double> arms = {{"lae1", -30}, {"rae1", -30}, {"lae2", -60}, {"rae2", 60}};
  for (std::size_t j = 0; j < t1::DEFAULT_POSE.size(); ++j) {
    const std::string name(t1::MOTOR_NAMES[j]);
    const auto arm = arms.find(name);
    EXPECT_EQ(target[name], arm != arms.end() ? arm->second : rad_to_deg(t1::DEFAULT_POSE[j])) << name;
  }
}

}  // namespace
