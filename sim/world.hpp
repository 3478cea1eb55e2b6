// The world the server simulates, behind one interface: robots with 23 motors, their sensors, and the ball.
#pragma once

#include <Eigen/Core>
#include <array>

#include "represetations/t1_joints.hpp"
#include "sim/field.hpp"

namespace sim {

// number of joints of model "T1", in the player's joint order
inline constexpr int JOINT_COUNT = t1::JOINT_COUNT;

// a handle the world gives out for each robot it holds
using RobotId = int;

// what a joint command asks of one motor; held until the next command for that joint
struct JointCommand {
  double target_position = 0.0;  // [rad]
  double target_velocity = 0.0;  // [rad/s]
  double kp = 0.0;               // position gain [N m / rad]
  double kd = 0.0;               // damping gain [N m s / rad]
  double torque = 0.0;           // added torque [N m]
};

// what a robot's sensors read after a step; all in the field frame unless named otherwise
struct RobotSensors {
  std::array<double, JOINT_COUNT> joint_angle{};  // [rad] joint order
  std::array<double, JOINT_COUNT> joint_speed{};  // [rad/s] joint order
  Eigen::Vector3d torso_pos = Eigen::Vector3d::Zero();  // [m]
  // torso orientation (w, x, y, z), scalar first: rotation from the torso axes into the field frame
  Eigen::Vector4d torso_quat{1.0, 0.0, 0.0, 0.0};
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();  // [rad/s] about the torso axes
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();   // [m/s^2] specific force along the torso axes (+g up at rest)
};

// The server, the referee and the perceptors see the world only through this interface, so that a
// physics engine can take the place of the kinematic world. Calls come from one thread, in cycle order:
// commands for this cycle, then one step.
class World {
 public:
  virtual ~World() = default;

  // add a robot standing at a field-frame pose; its motors hold no command yet
  virtual RobotId add_robot(const Pose2d& pose) = 0;
  // take a robot off the field; its handle is not used again
  virtual void remove_robot(RobotId robot) = 0;
  // place a robot standing at a field-frame pose, at rest
  virtual void beam(RobotId robot, const Pose2d& pose) = 0;
  // replace the command of one joint (0 to 22)
  virtual void command_joint(RobotId robot, int joint, const JointCommand& command) = 0;
  // advance the world by dt seconds under the commands held
  virtual void step(double dt) = 0;
  // the robot's sensor readings now
  virtual RobotSensors sensors(RobotId robot) const = 0;
  // centre of the ball, field frame [m]
  virtual Eigen::Vector3d ball_position() const = 0;
  // put the ball at rest with its centre at this point, field frame [m]
  virtual void place_ball(const Eigen::Vector3d& position) = 0;
};

}  // namespace sim
