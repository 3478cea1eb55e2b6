#include "tools/train/train_commands.hpp"

#include <cmath>
#include <numbers>

#include "decision_maker/motion_targets.hpp"
#include "represetations/spatial.hpp"
#include "tools/train/train_config.hpp"
#include "tools/train/train_draws.hpp"

namespace {

constexpr double SHOULDER_GAP = 0.5;  // [m] sideways between the places of robots shoulder to shoulder

}  // namespace

DrawnCommand draw_command(const TrainEnvConfig& config, std::mt19937_64& rng, const sim::RobotSensors& me) {
  const std::size_t kind = draw_kind(rng, config.command_mix);
  DrawnCommand drawn;
  Eigen::Vector3d& c = drawn.command;
  if (kind == CommandKind::STAND) {
  } else if (kind == CommandKind::TURN) {
    // turn on the spot
    c[2] = (uniform(rng, 0, 1) < 0.5 ? -1 : 1) * uniform(rng, 0.2, config.turn_max);
  } else if (kind == CommandKind::STRAIGHT) {
    c[0] = uniform(rng, 0.1, config.forward_max);
  } else if (kind == CommandKind::SIDEWAYS) {
    c[1] = (uniform(rng, 0, 1) < 0.5 ? -1 : 1) * uniform(rng, 0.1, config.sideways_max);
  } else if (kind == CommandKind::MIXED) {
    c[0] = uniform(rng, -config.backward_max, config.forward_max);
    c[1] = uniform(rng, 0, 1) < 0.4 ? 0.0 : uniform(rng, -config.sideways_max, config.sideways_max);
    c[2] = uniform(rng, 0, 1) < 0.4 ? 0.0 : uniform(rng, -config.turn_max, config.turn_max);
  } else {
    // walk to a point 0.2 to 8 m away in any direction, facing any way there: 0.5 m/s in any direction of
    // the heading frame while turning at up to 0.5 rad/s, as the decision rules ask
    const double bearing = uniform(rng, -std::numbers::pi, std::numbers::pi);
    const double distance = uniform(rng, 0.2, 8.0);
    drawn.target = Eigen::Vector3d(me.torso_pos.x() + distance * std::cos(bearing),
                                   me.torso_pos.y() + distance * std::sin(bearing),
                                   uniform(rng, -std::numbers::pi, std::numbers::pi));
    c = target_command(me, *drawn.target);
  }
  return drawn;
}

Eigen::Vector3d draw_together_target(std::mt19937_64& rng, const Eigen::Vector2d& me,
                                     const Eigen::Vector2d& meeting_point, double march, double slot) {
  const auto kind = std::uniform_int_distribution<std::size_t>(0, TOGETHER_KINDS.size() - 1)(rng);
  const double facing = uniform(rng, -std::numbers::pi, std::numbers::pi);
  Eigen::Vector2d point = meeting_point;
  if (kind == TogetherKind::CONVERGE) {
    // each to the meeting point itself, within 0.3 m, as players on one ball
    const double a = uniform(rng, -std::numbers::pi, std::numbers::pi), d = uniform(rng, 0.0, 0.3);
    point += d * Eigen::Vector2d(std::cos(a), std::sin(a));
    return Eigen::Vector3d(point.x(), point.y(), facing);
  }
  if (kind == TogetherKind::CROSS) {
    // through the meeting point to 1 to 3 m beyond it
    const Eigen::Vector2d way = meeting_point - me;
    const Eigen::Vector2d unit = way.norm() > 1e-6 ? Eigen::Vector2d(way.normalized()) : Eigen::Vector2d::UnitX();
    point += uniform(rng, 1.0, 3.0) * unit;
    return Eigen::Vector3d(point.x(), point.y(), std::atan2(unit.y(), unit.x()));
  }
  // the places beside each other across the marching direction, 2 to 4 m on from the meeting point
  const Eigen::Vector2d along(std::cos(march), std::sin(march));
  const Eigen::Vector2d across(-along.y(), along.x());
  point += uniform(rng, 2.0, 4.0) * along + slot * SHOULDER_GAP * across;
  return Eigen::Vector3d(point.x(), point.y(), march);
}

Eigen::Vector3d target_command(const sim::RobotSensors& me, const Eigen::Vector3d& target) {
  return walk_to_point(me.torso_pos.head<2>(), yaw_from_quat_wxyz(me.torso_quat), target.head<2>(), target.z());
}
