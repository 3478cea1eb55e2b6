#include "tools/train/train_perturbations.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "tools/train/train_config.hpp"
#include "tools/train/train_draws.hpp"
#include "tools/train/train_joints.hpp"

using sim::JointCommand;
using sim::PhysicsWorld;

namespace {

constexpr double PUSH_MEMORY = 1.0;  // [s] how long after a random push PUSHED stays set
// the bumper holds the default pose stiffly: it stands without a controller of its own [N·m/rad, N·m·s/rad]
constexpr double BUMPER_LEG_KP = 300.0;
constexpr double BUMPER_KP = 60.0;
constexpr double BUMPER_KD = 3.0;
constexpr double BUMP_LONGEST = 6.0;  // [s] a bumper that has not reached the trained robot by then stops

// control periods to the next random push: 0.5 to 1.5 push intervals
int steps_to_push(const TrainEnvConfig& config, std::mt19937_64& rng) {
  return static_cast<int>(std::lround(uniform(rng, 0.5, 1.5) * config.push_interval / PhysicsWorld::CYCLE));
}

}  // namespace

void Pushes::start(const TrainEnvConfig& config, std::mt19937_64& rng) {
  steps_left = config.push_interval > 0 ? steps_to_push(config, rng) : -1;
  remembered_steps = 0;
}

void Pushes::step(const TrainEnvConfig& config, std::mt19937_64& rng, PhysicsWorld& world, int r) {
  if (remembered_steps > 0) --remembered_steps;
  if (steps_left > 0) {
    --steps_left;
    return;
  }
  if (steps_left < 0) return;
  const double angle = uniform(rng, -std::numbers::pi, std::numbers::pi);
  const double speed = uniform(rng, 0.0, config.push_speed);
  Eigen::Vector3d velocity = world.trunk_velocity(r);
  velocity.x() += speed * std::cos(angle);
  velocity.y() += speed * std::sin(angle);
  world.set_trunk_velocity(r, velocity);
  if (config.shove_force > 0.0) {
    const double force = uniform(rng, 0.0, config.shove_force);
    world.shove_trunk(r, Eigen::Vector3d(force * std::cos(angle), force * std::sin(angle), 0.0),
                      std::max(1, static_cast<int>(std::lround(config.shove_seconds / PhysicsWorld::CYCLE))));
  }
  steps_left = steps_to_push(config, rng);
  remembered_steps = static_cast<int>(std::lround(PUSH_MEMORY / PhysicsWorld::CYCLE));
}

void Bumps::place(std::mt19937_64& rng, PhysicsWorld& world, int bumper, const Eigen::Vector3d& command) {
  const sim::RobotSensors me = world.sensors(0);
  const Eigen::Matrix3d R = me.torso_rotation();
  const Eigen::Vector2d walk = command.head<2>();
  // half the time, when the command walks, the bumper stands still in the way, for the robot to walk into;
  // otherwise anywhere around, and it runs into the robot
  const bool in_the_way = walk.norm() >= 0.1 && uniform(rng, 0, 1) < 0.5;
  const double bearing = in_the_way ? std::atan2(R(1, 0), R(0, 0)) + std::atan2(walk.y(), walk.x())
                                    : uniform(rng, -std::numbers::pi, std::numbers::pi);
  const double distance = uniform(rng, 0.8, 2.0);
  const double aside = in_the_way ? uniform(rng, -0.15, 0.15) : 0.0;
  const double c = std::cos(bearing), s = std::sin(bearing);
  world.place_robot(bumper, me.torso_pos.x() + distance * c - aside * s, me.torso_pos.y() + distance * s + aside * c,
                    uniform(rng, -std::numbers::pi, std::numbers::pi));
  for (int j = 0; j < t1::JOINT_COUNT; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const double kp = train_joints::in(train_joints::LEGS, u) ? BUMPER_LEG_KP : BUMPER_KP;  // the legs bear it
    world.set_joint_command(bumper, j, JointCommand{t1::DEFAULT_POSE[u], 0.0, kp, BUMPER_KD, 0.0});
  }
  steps_to_set_off = in_the_way ? -1 : steps_between(rng, 0.5, 6.0);
  glide_steps_left = 0;
  world.set_soles_gliding(bumper, false);
}

void Bumps::step(const TrainEnvConfig& config, std::mt19937_64& rng, PhysicsWorld& world, int bumper) {
  if (steps_to_set_off > 0 && --steps_to_set_off == 0) {
    const Eigen::Vector3d offset = world.sensors(0).torso_pos - world.sensors(bumper).torso_pos;
    steps_to_set_off = -1;
    if (offset.head<2>().norm() < 1e-6) return;
    velocity = offset.head<2>().normalized() * uniform(rng, config.bump_speed_min, config.bump_speed_max);
    glide_steps_left = static_cast<int>(std::lround(BUMP_LONGEST / PhysicsWorld::CYCLE));
    pressing = false;
    world.set_soles_gliding(bumper, true);
  }
  if (glide_steps_left <= 0) return;
  // once they touch, the bumper goes on pressing for 0.2 to 1 s, as a walking robot does, then stands still
  if (!pressing && world.touches_another_robot(0)) {
    pressing = true;
    glide_steps_left = steps_between(rng, 0.2, 1.0);
  }
  if (--glide_steps_left == 0) {
    world.set_soles_gliding(bumper, false);
    return;
  }
  Eigen::Vector3d v = world.trunk_velocity(bumper);
  v.head<2>() = velocity;
  world.set_trunk_velocity(bumper, v);
}
