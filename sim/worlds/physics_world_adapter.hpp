// The physics world behind the server's World interface: MuJoCo robots of our own T1 model, the ball,
// floor and goals, with the joint control and sensors of PhysicsWorld.
//
// The scene holds exactly the robots of the players in the game. MuJoCo builds a model once, so adding or
// removing a robot builds the scene again for the new list of robots and carries every other body's state
// over unchanged (positions, speeds, held commands, the game time); the new robot stands upright at its
// pose with all joint angles 0, its joints at MuJoCo's default gains until its first commands.
//
// Units: the World interface and PhysicsWorld both carry angles in radians and gains per radian.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "sim/worlds/physics/physics_world.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

class PhysicsWorldAdapter : public World {
 public:
  // largest gain a command keeps; larger ones are cut to it [N·m/rad, N·m·s/rad]
  static constexpr double MAX_GAIN = 1e4;
  // largest target angle, target speed and added torque a command keeps [rad, rad/s, N·m]
  static constexpr double MAX_COMMAND_VALUE = 1e6;
  // beams land within this distance of the field's outer lines [m]
  static constexpr double BEAM_MARGIN = 5.0;

  explicit PhysicsWorldAdapter(double physics_step = PhysicsWorld::DEFAULT_PHYSICS_STEP);

  RobotId add_robot(const Pose2d& pose) override;
  void remove_robot(RobotId robot) override;
  void beam(RobotId robot, const Pose2d& pose) override;
  void command_joint(RobotId robot, int joint, const JointCommand& command) override;
  // dt must be whole cycles of PhysicsWorld::CYCLE
  void step(double dt) override;
  RobotSensors sensors(RobotId robot) const override;
  Eigen::Vector3d ball_position() const override;
  void place_ball(const Eigen::Vector3d& position) override;
  // robots with a contact between one of their shapes and the ball at the end of the last step
  std::vector<RobotId> robots_touching_ball() const override;

  // place a robot at rest at a field-frame pose, upright or lying, with these joint angles [rad]
  void place(RobotId robot, const Pose2d& pose, Posture posture, const std::array<double, JOINT_COUNT>& joint_angles);
  // the command PhysicsWorld holds for one joint of a robot
  const JointCommand& physics_command(RobotId robot, int joint) const;

  // the MuJoCo world of the robots held now; replaced whenever a robot is added or removed
  std::unique_ptr<PhysicsWorld> physics;
  // the handle of each robot of physics->robots, in the same order
  std::vector<RobotId> handles;

 private:
  // index in physics->robots; std::out_of_range for a handle not held
  int _index(RobotId robot) const;
  // build the scene for these handles, carrying over the state of those already in the world
  void _rebuild(const std::vector<RobotId>& new_handles);
  double _physics_step;
  RobotId _next_id = 0;
};

// the PhysicsWorld command of a World command: negative gains count as zero (as in the kinematic world),
// and values beyond MAX_GAIN or MAX_COMMAND_VALUE (also the infinities a conversion of a huge number
// gives) are cut to them
JointCommand physics_joint_command(const JointCommand& command);

}  // namespace sim
