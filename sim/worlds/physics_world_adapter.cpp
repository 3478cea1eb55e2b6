#include "sim/worlds/physics_world_adapter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "sim/worlds/command_bounds.hpp"

namespace sim {

namespace {

// a field-frame pose as the physics takes it: on the field or within BEAM_MARGIN of its outer lines; the server's
// beams are finite in x and y, a heading converted from a huge number of degrees is not (it counts as 0)
Pose2d beam_pose(const Pose2d& pose) {
  constexpr double X = GOAL_LINE_X + PhysicsWorldAdapter::BEAM_MARGIN;
  constexpr double Y = FIELD_WIDTH / 2 + PhysicsWorldAdapter::BEAM_MARGIN;
  return {bounded(pose.x, -X, X), bounded(pose.y, -Y, Y), std::isfinite(pose.heading) ? pose.heading : 0.0};
}

}  // namespace

PhysicsWorldAdapter::PhysicsWorldAdapter(double physics_step, int physics_threads)
    : _physics_step(physics_step), _physics_threads(physics_threads) {
  _grow({});
}

RobotId PhysicsWorldAdapter::add_robot(const Pose2d& pose) { return add_robots(std::span(&pose, 1)).front(); }

std::vector<RobotId> PhysicsWorldAdapter::add_robots(std::span<const Pose2d> poses) {
  std::vector<RobotId> added;
  std::vector<RobotId> new_slots;
  for (const Pose2d& pose : poses) {
    const RobotId robot = _next_id++;
    added.push_back(robot);
    const auto parked = std::find(_slots.begin(), _slots.end(), PARKED);
    if (parked == _slots.end()) {
      new_slots.push_back(robot);
      continue;
    }
    *parked = robot;
    const Pose2d p = beam_pose(pose);
    physics->unpark(static_cast<int>(parked - _slots.begin()), p.x, p.y, p.heading);
  }
  if (!new_slots.empty()) {
    _grow(new_slots);
    for (std::size_t k = 0; k < poses.size(); ++k)
      if (std::find(new_slots.begin(), new_slots.end(), added[k]) != new_slots.end()) beam(added[k], poses[k]);
  }
  return added;
}

void PhysicsWorldAdapter::remove_robot(RobotId robot) {
  const auto found = std::find(_slots.begin(), _slots.end(), robot);
  if (robot == PARKED || found == _slots.end()) return;
  physics->park(static_cast<int>(found - _slots.begin()));
  *found = PARKED;
}

void PhysicsWorldAdapter::beam(RobotId robot, const Pose2d& pose) {
  const Pose2d p = beam_pose(pose);
  physics->beam(_index(robot), p.x, p.y, p.heading);
}

void PhysicsWorldAdapter::place(RobotId robot, const Pose2d& pose, Posture posture,
                                const std::array<double, JOINT_COUNT>& joint_angles) {
  const Pose2d p = beam_pose(pose);
  physics->place_robot(_index(robot), p.x, p.y, p.heading, posture, joint_angles);
}

void PhysicsWorldAdapter::command_joint(RobotId robot, int joint, const JointCommand& command) {
  if (joint < 0 || joint >= JOINT_COUNT)
    throw std::out_of_range("joint index " + std::to_string(joint) + " is outside 0 to 22");
  physics->set_joint_command(_index(robot), joint, bounded_joint_command(command));
}

const JointCommand& PhysicsWorldAdapter::physics_command(RobotId robot, int joint) const {
  return physics->robots.at(static_cast<std::size_t>(_index(robot))).commands.at(static_cast<std::size_t>(joint));
}

std::vector<RobotId> PhysicsWorldAdapter::robots() const {
  std::vector<RobotId> held;
  for (const RobotId robot : _slots)
    if (robot != PARKED) held.push_back(robot);
  return held;
}

void PhysicsWorldAdapter::step(double dt) {
  const long cycles = std::lround(dt / PhysicsWorld::CYCLE);
  if (cycles < 1 || std::abs(static_cast<double>(cycles) * PhysicsWorld::CYCLE - dt) > 1e-9)
    throw std::invalid_argument("physics step of " + std::to_string(dt) + " s, should be whole cycles of 0.02 s");
  for (long k = 0; k < cycles; ++k) physics->step_cycle();
}

RobotSensors PhysicsWorldAdapter::sensors(RobotId robot) const { return physics->sensors(_index(robot)); }

Eigen::Vector3d PhysicsWorldAdapter::ball_position() const { return physics->ball_pos(); }

void PhysicsWorldAdapter::place_ball(const Eigen::Vector3d& position) { physics->place_ball(position); }

std::vector<RobotId> PhysicsWorldAdapter::robots_touching_ball() const {
  std::vector<RobotId> touching;
  for (const int slot : physics->robots_touching_ball())
    if (_slots[static_cast<std::size_t>(slot)] != PARKED) touching.push_back(_slots[static_cast<std::size_t>(slot)]);
  return touching;
}

int PhysicsWorldAdapter::_index(RobotId robot) const {
  const auto found = robot == PARKED ? _slots.end() : std::find(_slots.begin(), _slots.end(), robot);
  if (found == _slots.end()) throw std::out_of_range("no robot " + std::to_string(robot) + " in the world");
  return static_cast<int>(found - _slots.begin());
}

void PhysicsWorldAdapter::_grow(const std::vector<RobotId>& new_handles) {
  // scene names only: "t0n<handle + 1>_..." of the handle a slot was built for
  std::vector<RobotName> names = _slot_names;
  for (const RobotId handle : new_handles) names.push_back({0, handle + 1});
  auto next = std::make_unique<PhysicsWorld>(names, _physics_step);
  next->use_threads(_physics_threads);
  if (physics) {
    std::vector<std::pair<int, int>> carried;
    for (std::size_t k = 0; k < _slots.size(); ++k) carried.emplace_back(static_cast<int>(k), static_cast<int>(k));
    next->carry_over(*physics, carried);
  }
  physics = std::move(next);
  _slots.insert(_slots.end(), new_handles.begin(), new_handles.end());
  _slot_names = std::move(names);
  ++_builds;
}

}  // namespace sim
