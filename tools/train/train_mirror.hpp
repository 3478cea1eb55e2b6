// The left-right mirror of the walking network's observation and action: a walk to the left mirrored is the walk
// to the right, for a symmetry term of the training.
#pragma once

#include <array>

#include "behavior/walk_observation.hpp"

// value k of a mirrored vector is sign[k] × value index[k] of the vector
template <std::size_t N>
struct MirrorMap {
  std::array<int, N> index{};
  std::array<float, N> sign{};
};

// the mirror of the 23 joint values: each "Left_" joint and its "Right_" partner swap, the angles about the x and
// z axes (roll and yaw) change sign
MirrorMap<WALK_ACTION_SIZE> joint_mirror();
// the mirror of the 85 observation values: velocity and gravity across, roll and yaw rates, the command's
// sideways speed and turn change sign; the joint values mirror as joint_mirror; the phases of the feet swap
MirrorMap<WALK_OBS_SIZE> observation_mirror();
