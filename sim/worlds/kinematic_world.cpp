#include "sim/worlds/kinematic_world.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "sim/worlds/command_bounds.hpp"

namespace sim {

double joint_after_step(double angle, const JointCommand& c, double friction, double dt) {
  // negative gains act as zero gains: the motor never pushes away from its target
  const double kp = std::max(c.kp, 0.0);
  const double kd = std::max(c.kd, 0.0);
  const double damping = friction + kd;
  const double drive = kd * c.target_velocity + c.torque;
  if (kp == 0.0) return angle + (drive / damping) * dt;
  // q(dt) = q_inf + (q0 - q_inf) * exp(-kp * dt / damping)
  const double q_inf = c.target_position + drive / kp;
  return q_inf + (angle - q_inf) * std::exp(-kp * dt / damping);
}

KinematicWorld::KinematicWorld() : ball(0.0, 0.0, BALL_RADIUS) {}

RobotId KinematicWorld::add_robot(const Pose2d& pose) {
  const RobotId id = _next_id++;
  robots[id].pose = pose;
  return id;
}

void KinematicWorld::remove_robot(RobotId robot) { robots.erase(robot); }

void KinematicWorld::beam(RobotId robot, const Pose2d& pose) {
  Robot& r = _robot(robot);
  // a beam lands on the field or its border; NaN, which no finite input converts to, counts as zero, as does
  // a heading converted from a huge number of degrees
  constexpr double X = GOAL_LINE_X + FIELD_BORDER;
  constexpr double Y = FIELD_HALF_WIDTH + FIELD_BORDER;
  r.pose = {bounded(pose.x, -X, X), bounded(pose.y, -Y, Y), std::isfinite(pose.heading) ? pose.heading : 0.0};
  r.angle.fill(0.0);
  r.speed.fill(0.0);
}

void KinematicWorld::command_joint(RobotId robot, int joint, const JointCommand& command) {
  if (joint < 0 || joint >= JOINT_COUNT)
    throw std::out_of_range("joint index " + std::to_string(joint) + " is outside 0 to 22");
  _robot(robot).command[static_cast<std::size_t>(joint)] = bounded_joint_command(command);
}

void KinematicWorld::step(double dt) {
  for (auto& [id, r] : robots) {
    for (std::size_t j = 0; j < r.angle.size(); ++j) {
      const double next = joint_after_step(r.angle[j], r.command[j], JOINT_FRICTION, dt);
      r.speed[j] = (next - r.angle[j]) / dt;
      r.angle[j] = next;
    }
  }
}

RobotSensors KinematicWorld::sensors(RobotId robot) const {
  const Robot& r = _robot(robot);
  RobotSensors s;
  s.joint_angle = r.angle;
  s.joint_speed = r.speed;
  s.torso_pos = {r.pose.x, r.pose.y, TORSO_HEIGHT};
  // upright, turned by the heading about z: q = (cos(h/2), 0, 0, sin(h/2))
  s.torso_quat = {std::cos(r.pose.heading / 2.0), 0.0, 0.0, std::sin(r.pose.heading / 2.0)};
  s.gyro.setZero();
  // at rest the accelerometer reads the reaction to gravity, +g along the torso's up axis
  s.acc = {0.0, 0.0, GRAVITY};
  return s;
}

Eigen::Vector3d KinematicWorld::ball_position() const { return ball; }

void KinematicWorld::place_ball(const Eigen::Vector3d& position) { ball = position; }

std::vector<RobotId> KinematicWorld::robots_touching_ball() const {
  std::vector<RobotId> touching;
  for (const auto& [id, r] : robots)
    if (std::hypot(r.pose.x - ball.x(), r.pose.y - ball.y()) <= TOUCH_DISTANCE) touching.push_back(id);
  return touching;
}

KinematicWorld::Robot& KinematicWorld::_robot(RobotId robot) {
  const auto found = robots.find(robot);
  if (found == robots.end()) throw std::out_of_range("no robot " + std::to_string(robot) + " in the world");
  return found->second;
}

const KinematicWorld::Robot& KinematicWorld::_robot(RobotId robot) const {
  const auto found = robots.find(robot);
  if (found == robots.end()) throw std::out_of_range("no robot " + std::to_string(robot) + " in the world");
  return found->second;
}

}  // namespace sim
