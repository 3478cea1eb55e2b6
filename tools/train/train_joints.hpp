// The groups of joints the training environments weigh apart, by the joint table's names.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "represetations/t1_joints.hpp"

namespace train_joints {

using namespace JointsList;

// both legs, hip to ankle
inline constexpr std::array<int, 12> LEGS = {LEFT_HIP_PITCH,   LEFT_HIP_ROLL,    LEFT_HIP_YAW,      LEFT_KNEE_PITCH,
                                             LEFT_ANKLE_PITCH, LEFT_ANKLE_ROLL,  RIGHT_HIP_PITCH,   RIGHT_HIP_ROLL,
                                             RIGHT_HIP_YAW,    RIGHT_KNEE_PITCH, RIGHT_ANKLE_PITCH, RIGHT_ANKLE_ROLL};
// the waist and the legs, whose speeds count (JOINT_SPEED_SQ)
inline constexpr std::array<int, 13> WAIST_AND_LEGS = {
    WAIST,           LEFT_HIP_PITCH,  LEFT_HIP_ROLL,  LEFT_HIP_YAW,  LEFT_KNEE_PITCH,  LEFT_ANKLE_PITCH,
    LEFT_ANKLE_ROLL, RIGHT_HIP_PITCH, RIGHT_HIP_ROLL, RIGHT_HIP_YAW, RIGHT_KNEE_PITCH, RIGHT_ANKLE_PITCH,
    RIGHT_ANKLE_ROLL};
// the joints whose offsets from the default pose count as posture: arms, waist, hip roll and yaw (POSTURE_SQ)
inline constexpr std::array<int, 13> POSTURE = {
    LEFT_SHOULDER_PITCH, LEFT_SHOULDER_ROLL, LEFT_ELBOW_PITCH, LEFT_ELBOW_YAW, RIGHT_SHOULDER_PITCH,
    RIGHT_SHOULDER_ROLL, RIGHT_ELBOW_PITCH,  RIGHT_ELBOW_YAW,  WAIST,          LEFT_HIP_ROLL,
    LEFT_HIP_YAW,        RIGHT_HIP_ROLL,     RIGHT_HIP_YAW};
// the legs' joints that are not posture: hip pitch, knee and ankles (LEG_POSE_SQ)
inline constexpr std::array<int, 8> LEG_POSE = {LEFT_HIP_PITCH,  LEFT_KNEE_PITCH,  LEFT_ANKLE_PITCH,  LEFT_ANKLE_ROLL,
                                                RIGHT_HIP_PITCH, RIGHT_KNEE_PITCH, RIGHT_ANKLE_PITCH, RIGHT_ANKLE_ROLL};

// whether joint j is one of group
template <std::size_t N>
constexpr bool in(const std::array<int, N>& group, std::size_t j) {
  return std::find(group.begin(), group.end(), static_cast<int>(j)) != group.end();
}

// the groups agree with each other: the leg pose is the legs but their posture joints, the speeds the waist's and
// the legs'
constexpr bool groups_agree() {
  for (std::size_t j = 0; j < t1::JOINTS.size(); ++j) {
    if (in(LEG_POSE, j) != (in(LEGS, j) && !in(POSTURE, j))) return false;
    if (in(WAIST_AND_LEGS, j) != (in(LEGS, j) || static_cast<int>(j) == WAIST)) return false;
  }
  return true;
}
static_assert(groups_agree());

}  // namespace train_joints
