#include "tools/train/train_info.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

#include "represetations/spatial.hpp"
#include "tools/train/train_joints.hpp"

using sim::PhysicsWorld;
using sim::RobotSensors;

namespace {

// an angle moved into [-pi, pi)
double wrap_pi(double a) { return wrap_to(a, -std::numbers::pi, std::numbers::pi); }

constexpr const std::array<double, t1::JOINT_COUNT>& DEFAULT_ANGLES = t1::DEFAULT_POSE;

}  // namespace

void fill_privileged(const PhysicsWorld& world, const TrainRobot& robot,
                     std::span<float, TRAIN_PRIVILEGED_SIZE> privileged) {
  const RobotSensors s = world.sensors(robot.index);
  const Eigen::Vector3d v_field = world.trunk_velocity(robot.index);
  const std::array<sim::FootState, 2> feet = world.feet(robot.index);
  const Eigen::Vector3d v_torso = s.torso_rotation().transpose() * v_field;
  std::size_t k = 0;
  for (int a = 0; a < 3; ++a) privileged[k++] = static_cast<float>(v_torso[a]);
  privileged[k++] = static_cast<float>(s.torso_pos.z());
  privileged[k++] = robot.contact_l ? 1.0F : 0.0F;
  privileged[k++] = robot.contact_r ? 1.0F : 0.0F;
  for (const sim::FootState& foot : feet) privileged[k++] = static_cast<float>(foot.position.z());
  privileged[k++] = static_cast<float>(std::sin(robot.phase[0]));
  privileged[k++] = static_cast<float>(std::cos(robot.phase[0]));
  privileged[k++] = static_cast<float>(robot.command_steps_left * PhysicsWorld::CYCLE);
  privileged[k++] = static_cast<float>(robot.step_count * PhysicsWorld::CYCLE);
}

void fill_info(const PhysicsWorld& world, const TrainRobot& robot, const std::array<double, 2>& shown,
               double action_rate, std::span<float, TRAIN_INFO_SIZE> info) {
  std::fill(info.begin(), info.end(), 0.0F);
  const RobotSensors s = world.sensors(robot.index);
  const std::array<sim::FootState, 2> feet = world.feet(robot.index);
  const Eigen::Matrix3d R = s.torso_rotation();
  const double yaw = std::atan2(R(1, 0), R(0, 0));
  const Eigen::Vector3d v_field = world.trunk_velocity(robot.index);
  const Eigen::Vector3d& w_torso = s.gyro;
  const Eigen::Vector3d w_field = R * w_torso;
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  info[TrainInfo::VX] = static_cast<float>(cy * v_field.x() + sy * v_field.y());
  info[TrainInfo::VY] = static_cast<float>(-sy * v_field.x() + cy * v_field.y());
  info[TrainInfo::YAW_RATE] = static_cast<float>(w_field.z());
  info[TrainInfo::HEIGHT] = static_cast<float>(s.torso_pos.z());
  info[TrainInfo::UP_Z] = static_cast<float>(R(2, 2));
  double torque_sq = 0, speed_sq = 0, posture_sq = 0, leg_pose_sq = 0;
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    const double tau = world.joint_torque(robot.index, static_cast<int>(j)) / t1::JOINTS[j].force_limit;
    torque_sq += tau * tau;
    const double qd = s.joint_speed[j];
    if (train_joints::in(train_joints::WAIST_AND_LEGS, j)) speed_sq += qd * qd;
    const double offset = s.joint_angle[j] - DEFAULT_ANGLES[j];
    if (train_joints::in(train_joints::POSTURE, j)) posture_sq += offset * offset;
    if (train_joints::in(train_joints::LEG_POSE, j)) leg_pose_sq += offset * offset;
  }
  info[TrainInfo::TORQUE_SQ] = static_cast<float>(torque_sq);
  info[TrainInfo::ACTION_RATE_SQ] = static_cast<float>(action_rate);
  info[TrainInfo::JOINT_SPEED_SQ] = static_cast<float>(speed_sq);
  info[TrainInfo::POSTURE_SQ] = static_cast<float>(posture_sq);
  info[TrainInfo::LEG_POSE_SQ] = static_cast<float>(leg_pose_sq);

  info[TrainInfo::CONTACT_L] = robot.contact_l ? 1.0F : 0.0F;
  info[TrainInfo::CONTACT_R] = robot.contact_r ? 1.0F : 0.0F;
  info[TrainInfo::FOOT_HEIGHT_L] = static_cast<float>(feet[0].sole_height);
  info[TrainInfo::FOOT_HEIGHT_R] = static_cast<float>(feet[1].sole_height);
  // foot speeds along the floor of the feet on it
  double slip = 0;
  for (const auto& [foot, contact] : {std::pair{&feet[0], robot.contact_l}, std::pair{&feet[1], robot.contact_r}}) {
    if (contact) slip += foot->velocity.x() * foot->velocity.x() + foot->velocity.y() * foot->velocity.y();
  }
  info[TrainInfo::SLIP] = static_cast<float>(slip);
  const Eigen::Vector3d delta = feet[0].position - feet[1].position;
  info[TrainInfo::FEET_DISTANCE] = static_cast<float>(-sy * delta.x() + cy * delta.y());
  double feet_yaw_sq = 0;
  for (const sim::FootState& foot : feet) {
    const double e = wrap_pi(std::atan2(foot.rotation(1, 0), foot.rotation(0, 0)) - yaw);
    feet_yaw_sq += e * e;
  }
  info[TrainInfo::FEET_YAW_SQ] = static_cast<float>(feet_yaw_sq);
  // the gait: foot 0 (left) swings while sin phi0 > 0, foot 1 (right) while sin phi1 > 0; the phase is the
  // one the network was shown for this step, so standing (pi, pi) asks for both feet down
  const bool standing = robot.command.norm() < WALK_STANDING_COMMAND_LENGTH;
  info[TrainInfo::SWING_L] = !standing && std::sin(shown[0]) > 0 ? 1.0F : 0.0F;
  info[TrainInfo::SWING_R] = !standing && std::sin(shown[1]) > 0 ? 1.0F : 0.0F;
  info[TrainInfo::STANDING] = standing ? 1.0F : 0.0F;
  info[TrainInfo::TILT_RATE_SQ] = static_cast<float>(w_torso.x() * w_torso.x() + w_torso.y() * w_torso.y());
  info[TrainInfo::VZ_SQ] = static_cast<float>(v_field.z() * v_field.z());
  info[TrainInfo::CMD_VX] = static_cast<float>(robot.command[0]);
  info[TrainInfo::CMD_VY] = static_cast<float>(robot.command[1]);
  info[TrainInfo::CMD_WZ] = static_cast<float>(robot.command[2]);
  info[TrainInfo::POS_X] = static_cast<float>(s.torso_pos.x());
  info[TrainInfo::POS_Y] = static_cast<float>(s.torso_pos.y());
  info[TrainInfo::YAW] = static_cast<float>(yaw);
  info[TrainInfo::EPISODE_STEP] = static_cast<float>(robot.step_count);
  info[TrainInfo::TOUCHED] = robot.touch_steps_left > 0 ? 1.0F : 0.0F;
  info[TrainInfo::PUSHED] = robot.pushes.remembered() ? 1.0F : 0.0F;
}
