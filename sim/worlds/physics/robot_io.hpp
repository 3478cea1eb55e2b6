// What goes into a robot and what comes out of it, in SI units and radians: joint commands, sensor readings
// and the handle of a robot; one set for every world of the stand-in server.
#pragma once

#include <array>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "represetations/t1_joints.hpp"

namespace sim {

// number of joints of model "T1", in the player's joint order
inline constexpr int JOINT_COUNT = t1::JOINT_COUNT;

// a handle a world gives out for each robot it holds
using RobotId = int;

// what a joint command asks of one motor; held until the next command for that joint:
//   torque = kp × (target_position - angle) + kd × (target_velocity - speed) + torque
struct JointCommand {
  double target_position = 0.0;  // [rad]
  double target_velocity = 0.0;  // [rad/s]
  double kp = 0.0;               // position gain [N m / rad]
  double kd = 0.0;               // damping gain [N m s / rad]
  double torque = 0.0;           // added torque [N m]
};

// what a robot's sensors read after a step; all in the field frame unless named otherwise
struct RobotSensors {
  std::array<double, JOINT_COUNT> joint_angle{};        // [rad] joint order
  std::array<double, JOINT_COUNT> joint_speed{};        // [rad/s] joint order
  Eigen::Vector3d torso_pos = Eigen::Vector3d::Zero();  // [m] trunk origin
  // torso orientation (w, x, y, z), scalar first: rotation from the torso axes into the field frame
  Eigen::Vector4d torso_quat{1.0, 0.0, 0.0, 0.0};
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();  // [rad/s] about the torso axes
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();   // [m/s^2] specific force along the torso axes (+g up at rest)

  // rotation from the torso frame to the field frame, of torso_quat scaled to unit length
  Eigen::Matrix3d torso_rotation() const {
    return Eigen::Quaterniond(torso_quat[0], torso_quat[1], torso_quat[2], torso_quat[3])
        .normalized()
        .toRotationMatrix();
  }
};

}  // namespace sim
