#include "sim/worlds/physics_world_adapter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <mujoco/mujoco.h>

namespace sim {

namespace {

// v cut into [low, high]; NaN, which no finite input converts to, counts as zero
double bounded(double v, double low, double high) { return std::isnan(v) ? 0.0 : std::clamp(v, low, high); }

// copy n numbers of MuJoCo state from one address to another
void copy_state(const mjtNum* from, mjtNum* to, int n) { std::copy(from, from + n, to); }

}  // namespace

JointCommand physics_joint_command(const JointCommand& c) {
  constexpr double M = PhysicsWorldAdapter::MAX_COMMAND_VALUE;
  return {bounded(c.target_position, -M, M), bounded(c.target_velocity, -M, M),
          bounded(c.kp, 0.0, PhysicsWorldAdapter::MAX_GAIN), bounded(c.kd, 0.0, PhysicsWorldAdapter::MAX_GAIN),
          bounded(c.torque, -M, M)};
}

PhysicsWorldAdapter::PhysicsWorldAdapter(double physics_step) : _physics_step(physics_step) { _rebuild({}); }

RobotId PhysicsWorldAdapter::add_robot(const Pose2d& pose) {
  const RobotId robot = _next_id++;
  std::vector<RobotId> next = handles;
  next.push_back(robot);
  _rebuild(next);
  beam(robot, pose);
  return robot;
}

void PhysicsWorldAdapter::remove_robot(RobotId robot) {
  std::vector<RobotId> next = handles;
  std::erase(next, robot);
  if (next.size() != handles.size()) _rebuild(next);
}

void PhysicsWorldAdapter::beam(RobotId robot, const Pose2d& pose) {
  // the server's beams are finite in x and y; a heading converted from a huge number of degrees is not
  constexpr double X = GOAL_LINE_X + BEAM_MARGIN;
  constexpr double Y = FIELD_WIDTH / 2 + BEAM_MARGIN;
  physics->beam(_index(robot), bounded(pose.x, -X, X), bounded(pose.y, -Y, Y),
                std::isfinite(pose.heading) ? pose.heading : 0.0);
}

void PhysicsWorldAdapter::place(RobotId robot, const Pose2d& pose, Posture posture,
                                const std::array<double, JOINT_COUNT>& joint_angles) {
  // the server's beams are finite in x and y; a heading converted from a huge number of degrees is not
  constexpr double X = GOAL_LINE_X + BEAM_MARGIN;
  constexpr double Y = FIELD_WIDTH / 2 + BEAM_MARGIN;
  physics->place_robot(_index(robot), bounded(pose.x, -X, X), bounded(pose.y, -Y, Y),
                       std::isfinite(pose.heading) ? pose.heading : 0.0, posture, joint_angles);
}

void PhysicsWorldAdapter::command_joint(RobotId robot, int joint, const JointCommand& command) {
  if (joint < 0 || joint >= JOINT_COUNT)
    throw std::out_of_range("joint index " + std::to_string(joint) + " is outside 0 to 22");
  physics->set_joint_command(_index(robot), joint, physics_joint_command(command));
}

const JointCommand& PhysicsWorldAdapter::physics_command(RobotId robot, int joint) const {
  return physics->robots.at(static_cast<std::size_t>(_index(robot))).commands.at(static_cast<std::size_t>(joint));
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
  const mjModel* m = physics->model.get();
  const mjData* d = physics->data.get();
  const int ball = mj_name2id(m, mjOBJ_BODY, "ball");
  std::vector<RobotId> touching;
  for (int c = 0; c < d->ncon; ++c) {
    const int body1 = m->geom_bodyid[d->contact[c].geom1];
    const int body2 = m->geom_bodyid[d->contact[c].geom2];
    if (body1 != ball && body2 != ball) continue;
    const int root = m->body_rootid[body1 == ball ? body2 : body1];
    for (std::size_t k = 0; k < physics->robots.size(); ++k)
      if (physics->robots[k].trunk_body == root &&
          std::find(touching.begin(), touching.end(), handles[k]) == touching.end())
        touching.push_back(handles[k]);
  }
  return touching;
}

int PhysicsWorldAdapter::_index(RobotId robot) const {
  const auto found = std::find(handles.begin(), handles.end(), robot);
  if (found == handles.end()) throw std::out_of_range("no robot " + std::to_string(robot) + " in the world");
  return static_cast<int>(found - handles.begin());
}

void PhysicsWorldAdapter::_rebuild(const std::vector<RobotId>& new_handles) {
  // scene names only: "t0n<handle + 1>_..."
  std::vector<RobotName> names;
  for (RobotId handle : new_handles) names.push_back({0, handle + 1});
  auto next = std::make_unique<PhysicsWorld>(names, _physics_step);
  if (physics) {
    const mjModel* m0 = physics->model.get();
    const mjData* d0 = physics->data.get();
    const mjModel* m1 = next->model.get();
    mjData* d1 = next->data.get();
    d1->time = d0->time;
    // the ball: free joint, 7 position numbers (x y z and a quaternion), 6 speeds
    const int ball0 = mj_name2id(m0, mjOBJ_JOINT, "ball_free");
    const int ball1 = mj_name2id(m1, mjOBJ_JOINT, "ball_free");
    copy_state(d0->qpos + m0->jnt_qposadr[ball0], d1->qpos + m1->jnt_qposadr[ball1], 7);
    copy_state(d0->qvel + m0->jnt_dofadr[ball0], d1->qvel + m1->jnt_dofadr[ball1], 6);
    copy_state(d0->qacc_warmstart + m0->jnt_dofadr[ball0], d1->qacc_warmstart + m1->jnt_dofadr[ball1], 6);
    for (std::size_t k = 0; k < new_handles.size(); ++k) {
      const auto old = std::find(handles.begin(), handles.end(), new_handles[k]);
      if (old == handles.end()) continue;
      const PhysicsRobot& from = physics->robots[static_cast<std::size_t>(old - handles.begin())];
      PhysicsRobot& to = next->robots[k];
      copy_state(d0->qpos + from.root_qpos, d1->qpos + to.root_qpos, 7);
      copy_state(d0->qvel + from.root_dof, d1->qvel + to.root_dof, 6);
      copy_state(d0->qacc_warmstart + from.root_dof, d1->qacc_warmstart + to.root_dof, 6);
      for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
        d1->qpos[to.joint_qpos[j]] = d0->qpos[from.joint_qpos[j]];
        d1->qvel[to.joint_dof[j]] = d0->qvel[from.joint_dof[j]];
        d1->qacc_warmstart[to.joint_dof[j]] = d0->qacc_warmstart[from.joint_dof[j]];
      }
      to.commands = from.commands;
    }
    // positions of bodies and sites for the state carried over; the accelerometers keep what they read in
    // the last physics step
    next->apply_commands();
    mj_forward(m1, d1);
    for (std::size_t k = 0; k < new_handles.size(); ++k) {
      const auto old = std::find(handles.begin(), handles.end(), new_handles[k]);
      if (old == handles.end()) continue;
      const PhysicsRobot& from = physics->robots[static_cast<std::size_t>(old - handles.begin())];
      copy_state(d0->sensordata + from.acc_address, d1->sensordata + next->robots[k].acc_address, 3);
    }
  }
  physics = std::move(next);
  handles = new_handles;
}

}  // namespace sim
