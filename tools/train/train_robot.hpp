// One trained robot of a training environment: its episode, command, gait phase, pushes, latency and previous
// action.
#pragma once

#include <array>
#include <optional>

#include <Eigen/Core>

#include "tools/train/train_latency.hpp"
#include "tools/train/train_perturbations.hpp"

struct TrainRobot {
  int index = 0;  // in the world
  Eigen::Vector3d command = Eigen::Vector3d::Zero();
  // when walking to a point as the decision rules do: the point [m] and the heading to face there [rad];
  // the command is then made again every step from the robot's pose
  std::optional<Eigen::Vector3d> target;
  int command_steps_left = 0;
  Pushes pushes;
  int touch_steps_left = 0;  // control periods the last touch of another robot is still remembered (TOUCHED)
  std::array<double, 2> phase{0.0, 0.0};
  // the network's last action (the observation shows it, whether or not it acts yet)
  WalkAction last_action{};
  // the episode's latency and the actions sent but not acting yet
  LatencyQueue latency;
  // torso position one cycle before the current state (at reset: the current one), for the velocity
  Eigen::Vector3d previous_torso_pos = Eigen::Vector3d::Zero();
  int step_count = 0;
  // the feet touch the floor in the current state
  bool contact_l = false, contact_r = false;
};
