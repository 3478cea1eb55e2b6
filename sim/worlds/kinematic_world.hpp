// A world without dynamics: robots stand upright where they were placed, joints follow their commands
// with a first-order response, the ball lies where it was put.
#pragma once

#include <map>

#include "represetations/t1_body.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

class KinematicWorld : public World {
 public:
  static constexpr double TORSO_HEIGHT = t1::STANDING_HEIGHT;  // [m] torso origin above the ground
  static constexpr double GRAVITY = 9.81;                      // [m/s^2]
  // viscous friction of every joint; keeps a joint without gains at rest and bounds the response
  static constexpr double JOINT_FRICTION = 0.5;  // [N m s / rad]
  // a robot standing this close to the ball (torso origin to ball centre, seen from above) touches it
  static constexpr double TOUCH_DISTANCE = 0.3;  // [m]

  KinematicWorld();

  RobotId add_robot(const Pose2d& pose) override;
  void remove_robot(RobotId robot) override;
  void beam(RobotId robot, const Pose2d& pose) override;
  // holds the command as bounded_joint_command gives it, as the physics world does
  void command_joint(RobotId robot, int joint, const JointCommand& command) override;
  void step(double dt) override;
  RobotSensors sensors(RobotId robot) const override;
  Eigen::Vector3d ball_position() const override;
  void place_ball(const Eigen::Vector3d& position) override;
  // robots whose torso origin is within TOUCH_DISTANCE of the ball's centre, seen from above
  std::vector<RobotId> robots_touching_ball() const override;

  // one robot's state: the pose it stands at, its joints and the commands they hold
  struct Robot {
    Pose2d pose;
    std::array<double, JOINT_COUNT> angle{};  // [rad]
    std::array<double, JOINT_COUNT> speed{};  // [rad/s] mean speed over the last step
    std::array<JointCommand, JOINT_COUNT> command{};
  };
  std::map<RobotId, Robot> robots;
  Eigen::Vector3d ball;  // [m] centre, field frame

 private:
  Robot& _robot(RobotId robot);
  const Robot& _robot(RobotId robot) const;
  RobotId _next_id = 0;
};

// one joint over one step under a held command, inertia neglected:
//   friction * w = kp * (target - q) + kd * (target_velocity - w) + torque
// so w = (kp * (target - q) + kd * target_velocity + torque) / (friction + kd), a first-order lag towards
//   q_inf = target + (kd * target_velocity + torque) / kp with time constant (friction + kd) / kp,
// integrated exactly over dt; without a position gain the joint turns at the constant rate w.
// Negative gains count as zero.
// Returns the new angle [rad].
double joint_after_step(double angle, const JointCommand& command, double friction, double dt);

}  // namespace sim
