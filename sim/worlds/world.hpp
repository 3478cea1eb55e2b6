// The world the server simulates, behind one interface: robots with 23 motors, their sensors, and the ball.
#pragma once

#include <Eigen/Core>
#include <array>
#include <span>
#include <vector>

#include "sim/field/field.hpp"
#include "sim/worlds/physics/robot_io.hpp"

namespace sim {

// The server, the referee and the perceptors see the world only through this interface, so that a
// physics engine can take the place of the kinematic world. Calls come from one thread, in cycle order:
// commands for this cycle, then one step.
class World {
 public:
  virtual ~World() = default;

  // add a robot standing at a field-frame pose; its motors hold no command yet
  virtual RobotId add_robot(const Pose2d& pose) = 0;
  // add robots joining together, each standing at its pose; their handles in the same order. A world that builds
  // something for each new robot builds it once for them all.
  virtual std::vector<RobotId> add_robots(std::span<const Pose2d> poses) {
    std::vector<RobotId> added;
    for (const Pose2d& pose : poses) added.push_back(add_robot(pose));
    return added;
  }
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
  // the robots that touched the ball in the last step, each once
  virtual std::vector<RobotId> robots_touching_ball() const = 0;
};

}  // namespace sim
