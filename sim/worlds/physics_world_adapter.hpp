// The physics world behind the server's World interface: MuJoCo robots of our own T1 model, the ball,
// floor and goals, with the joint control and sensors of PhysicsWorld.
//
// MuJoCo builds a model once, so the scene holds a slot for every robot that has been in the game at one time.
// Robots joining when no slot is free are added together: the scene is built again once for the new list of slots,
// carrying every other body's state over unchanged (positions, speeds, held commands, the game time). A robot that
// leaves is parked in its slot (PhysicsWorld::park), and the next robot to join takes a parked slot without a
// build. A new robot stands upright at its pose with all joint angles 0, its joints at MuJoCo's default gains until
// its first commands.
//
// Units: the World interface and PhysicsWorld both carry angles in radians and gains per radian.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "sim/worlds/physics/physics_world.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

class PhysicsWorldAdapter : public World {
 public:
  // beams land within this distance of the field's outer lines [m]
  static constexpr double BEAM_MARGIN = 5.0;

  // physics_threads: MuJoCo's thread pool (PhysicsWorld::use_threads)
  explicit PhysicsWorldAdapter(double physics_step = PhysicsWorld::DEFAULT_PHYSICS_STEP, int physics_threads = 1);

  RobotId add_robot(const Pose2d& pose) override;
  // one build of the scene at most, for the robots that find no parked slot
  std::vector<RobotId> add_robots(std::span<const Pose2d> poses) override;
  // parks the robot: no build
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
  // the handles of the robots held, in the order of their slots
  std::vector<RobotId> robots() const;
  // the scene's slots, held and parked; the builds of the scene so far (the first, empty one included)
  std::size_t slots() const { return _slots.size(); }
  int builds() const { return _builds; }

  // the MuJoCo world of every slot; replaced when a build adds slots
  std::unique_ptr<PhysicsWorld> physics;

 private:
  // a slot's robot while the slot is parked
  static constexpr RobotId PARKED = -1;
  // index in physics->robots; std::out_of_range for a handle not held
  int _index(RobotId robot) const;
  // build the scene for the present slots and these new handles, carrying over the state of every slot
  void _grow(const std::vector<RobotId>& new_handles);
  double _physics_step;
  int _physics_threads;
  // the robot in each slot of physics->robots, or PARKED
  std::vector<RobotId> _slots;
  // each slot's name in the scene, from the handle it was built for
  std::vector<RobotName> _slot_names;
  RobotId _next_id = 0;
  int _builds = 0;
};

}  // namespace sim
