#include "tools/train/train_mirror.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

#include "represetations/t1_joints.hpp"

MirrorMap<WALK_ACTION_SIZE> joint_mirror() {
  MirrorMap<WALK_ACTION_SIZE> map;
  const auto partner_name = [](std::string_view name) {
    for (const auto& [from, to] :
         {std::pair<std::string_view, std::string_view>{"Left_", "Right_"}, {"Right_", "Left_"}})
      if (name.starts_with(from)) return std::string(to) + std::string(name.substr(from.size()));
    return std::string(name);
  };
  for (std::size_t j = 0; j < WALK_ACTION_SIZE; ++j) {
    const std::string partner = partner_name(t1::JOINTS[j].readable);
    std::size_t p = 0;
    while (p < t1::JOINTS.size() && t1::JOINTS[p].readable != partner) ++p;
    if (p == t1::JOINTS.size()) throw std::logic_error("joint " + partner + " is not in the joint table");
    map.index[j] = static_cast<int>(p);
    map.sign[j] = t1::JOINTS[j].axis == 'y' ? 1.0F : -1.0F;
  }
  return map;
}

MirrorMap<WALK_OBS_SIZE> observation_mirror() {
  MirrorMap<WALK_OBS_SIZE> map;
  std::size_t k = 0;
  const auto same = [&](int from, float sign) {
    map.index[k] = from;
    map.sign[k++] = sign;
  };
  // torso velocity, gyro (roll, pitch, yaw rates), gravity in the torso frame, command (forward, sideways, turn)
  for (const float sign : {1.0F, -1.0F, 1.0F, -1.0F, 1.0F, -1.0F, 1.0F, -1.0F, 1.0F, 1.0F, -1.0F, -1.0F})
    same(static_cast<int>(k), sign);
  const MirrorMap<WALK_ACTION_SIZE> joints = joint_mirror();
  // joint angles, joint speeds and the last action
  for (int block = 0; block < 3; ++block) {
    const int start = static_cast<int>(k);
    for (std::size_t j = 0; j < WALK_ACTION_SIZE; ++j) same(start + joints.index[j], joints.sign[j]);
  }
  // cos phi0, cos phi1, sin phi0, sin phi1: the left foot's phase becomes the right one's
  const int start = static_cast<int>(k);
  for (const int from : {1, 0, 3, 2}) same(start + from, 1.0F);
  return map;
}
