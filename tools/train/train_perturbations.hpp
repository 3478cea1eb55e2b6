// What the training environments do to a trained robot besides its commands: random pushes of its trunk, each with
// a shove as another robot's body gives it, and the bumper, a robot that stands in its way or runs into it.
#pragma once

#include <random>

#include <Eigen/Core>

#include "sim/worlds/physics/physics_world.hpp"

struct TrainEnvConfig;

// the random pushes of one trained robot
struct Pushes {
  int steps_left = -1;       // control periods until the next push; -1 when none comes this episode
  int remembered_steps = 0;  // control periods the last push is still remembered (PUSHED)

  // a new episode: the first push drawn 0.5 to 1.5 push intervals ahead (none without config.push_interval)
  void start(const TrainEnvConfig& config, std::mt19937_64& rng);
  // one control period, before the world steps: robot r of world pushed when its push is due, its velocity changed
  // by up to config.push_speed in a random direction and, with config.shove_force, its trunk shoved that way for
  // config.shove_seconds
  void step(const TrainEnvConfig& config, std::mt19937_64& rng, sim::PhysicsWorld& world, int r);
  bool remembered() const { return remembered_steps > 0; }
};

// the bumper of an environment with one trained robot (robot 0 of its world) and its runs into it
struct Bumps {
  int steps_to_set_off = -1;  // control periods until the bumper sets off; -1 when it is not to
  int glide_steps_left = 0;   // control periods it still glides; 0 when it does not
  bool pressing = false;      // the gliding bumper has touched the trained robot
  Eigen::Vector2d velocity = Eigen::Vector2d::Zero();  // [m/s] its speed and way

  // robot `bumper` of world stood up stiff in the default pose 0.8 to 2 m from robot 0: in half the episodes whose
  // command walks, still in its way (within 0.15 m of its line); otherwise anywhere around, its run drawn
  void place(std::mt19937_64& rng, sim::PhysicsWorld& world, int bumper, const Eigen::Vector3d& command);
  // one control period, before the world steps: the bumper set off on gliding soles towards where robot 0 then is
  // when its time has come, pressing on 0.2 to 1 s after they touch (or stopping after BUMP_LONGEST), then standing
  // on its soles again
  void step(const TrainEnvConfig& config, std::mt19937_64& rng, sim::PhysicsWorld& world, int bumper);
};
