// Tests the left-right mirror of the walking network's observation and action.
#include "tools/train/train_mirror.hpp"

#include <gtest/gtest.h>

#include "represetations/t1_joints.hpp"

namespace {

template <std::size_t N>
std::array<double, N> mirrored(const MirrorMap<N>& map, const std::array<double, N>& v) {
  std::array<double, N> out{};
  for (std::size_t k = 0; k < N; ++k) out[k] = map.sign[k] * v[static_cast<std::size_t>(map.index[k])];
  return out;
}

// the default pose and the joint ranges are symmetric: mirrored, each is itself (a joint whose sign is wrong
// moves a shoulder roll of -1.4 rad to +1.4)
TEST(TrainMirror, TheDefaultPoseAndTheJointRangesMirrorIntoThemselves) {
  const MirrorMap<WALK_ACTION_SIZE> map = joint_mirror();
  EXPECT_EQ(mirrored(map, t1::DEFAULT_POSE), t1::DEFAULT_POSE);
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    const t1::JointFacts& partner = t1::JOINTS[static_cast<std::size_t>(map.index[j])];
    const double low = map.sign[j] > 0 ? partner.lower : -partner.upper;
    EXPECT_EQ(low, t1::JOINTS[j].lower) << t1::JOINTS[j].readable;
  }
  EXPECT_EQ(map.index[JointsList::LEFT_HIP_ROLL], JointsList::RIGHT_HIP_ROLL);
  EXPECT_EQ(map.index[JointsList::WAIST], JointsList::WAIST);
}

// mirrored twice, an observation is itself; a walk to the left shows as a walk to the right turning the other way
TEST(TrainMirror, TwiceIsTheIdentityAndTheCommandTurnsAround) {
  const MirrorMap<WALK_OBS_SIZE> map = observation_mirror();
  std::array<double, WALK_OBS_SIZE> obs{};
  for (std::size_t k = 0; k < obs.size(); ++k) obs[k] = 0.01 * static_cast<double>(k) + 0.5;
  EXPECT_EQ(mirrored(map, mirrored(map, obs)), obs);
  const std::array<double, WALK_OBS_SIZE> m = mirrored(map, obs);
  // command (forward, sideways, turn) at 9, 10, 11
  EXPECT_EQ(m[9], obs[9]);
  EXPECT_EQ(m[10], -obs[10]);
  EXPECT_EQ(m[11], -obs[11]);
  // the phases (cos phi0, cos phi1, sin phi0, sin phi1) swap feet
  EXPECT_EQ(m[81], obs[82]);
  EXPECT_EQ(m[83], obs[84]);
}

}  // namespace
