// Batched training environments for the walking network: each one a PhysicsWorld with one trained robot or,
// in a crowd, two to four, stepped once per 0.02 s control period, each robot observed with the walking policy's
// own observation code and one row of the batch.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "behavior/walk_observation.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "tools/train/train_commands.hpp"
#include "tools/train/train_config.hpp"
#include "tools/train/train_info.hpp"
#include "tools/train/train_latency.hpp"
#include "tools/train/train_perturbations.hpp"
#include "tools/train/train_pool.hpp"
#include "tools/train/train_robot.hpp"
#include "utils/data_files.hpp"

class CrowdGetUp;

// one environment: a world with its trained robots (robots 0 to trained - 1) and, with a bumper (one trained
// robot only) or a lying robot (a crowd only), one more robot that is not trained
struct TrainEnv {
  explicit TrainEnv(std::uint64_t seed, int trained = 1, bool bumper = false, bool lying = false);

  // the world for these robots, built anew when that changes it or when anew is set (after a physics failure)
  void build_world(bool bumper, bool anew = false);
  bool has_bumper() const { return bumper; }
  bool is_crowd() const { return robots.size() > 1; }
  // the world index of the robot that is not trained (the bumper or the lying one); -1 without one
  int other() const { return bumper || lying ? static_cast<int>(robots.size()) : -1; }

  sim::PhysicsWorld world;
  std::mt19937_64 rng;
  // the latencies are drawn from a random stream of their own, so that the rest of an episode is drawn alike
  // whatever the latency
  std::mt19937_64 latency_rng;
  std::vector<TrainRobot> robots;
  bool bumper = false;
  bool lying = false;
  Bumps bumps;  // the bumper's runs into the trained robot
  // a crowd's meeting point [m] and marching direction [rad], drawn again every scene_steps_left periods
  Eigen::Vector2d meeting_point = Eigen::Vector2d::Zero();
  double march = 0.0;
  int scene_steps_left = 0;
  int lying_steps_left = 0;  // control periods until the lying robot is laid down again
  // the lying robot's get-up by the player's routines (TrainEnvs::set_lying_get_up); none: it lies limp
  std::shared_ptr<CrowdGetUp> get_up;
};

class TrainEnvs {
 public:
  // count environments of one trained robot each, stepped by threads worker threads: rows first to
  // first + count - 1 of a batch seeded with seed (the environment of row i is seeded from seed and i), so that a
  // batch split over several processes steps as the whole batch in one
  TrainEnvs(int count, int threads, std::uint64_t seed, int first = 0);
  ~TrainEnvs();
  TrainEnvs(const TrainEnvs&) = delete;
  TrainEnvs& operator=(const TrainEnvs&) = delete;

  TrainEnvConfig config;
  std::vector<std::unique_ptr<TrainEnv>> envs;

  // the trained robots in the batch: one row each
  int count() const { return static_cast<int>(_rows.size()); }
  // the environment and the trained robot in it of row i
  std::pair<int, int> row(int i) const { return _rows[static_cast<std::size_t>(i)]; }
  // new episodes everywhere; writes obs [count × 85] and privileged [count × TRAIN_PRIVILEGED_SIZE]
  void reset(float* obs, float* privileged);
  // fixed commands [count × 3] for every row (and, with config.fixed_commands, kept for good)
  void set_commands(const float* commands);
  // one control period with actions [count × 23] (offsets from the default pose [rad]); writes the next
  // observation, privileged values and info [count × TRAIN_INFO_SIZE] of each row; a robot whose episode ended
  // starts a new one (in a crowd the others go on with theirs), writes the last observation of the old one into
  // terminal_obs / terminal_privileged and sets done (and truncated when it ended by its length); an action that
  // is not finite fails (std::invalid_argument) before any environment moves
  void step(const float* actions, float* obs, float* privileged, float* info, float* terminal_obs,
            float* terminal_privileged, std::uint8_t* done, std::uint8_t* truncated);

  // a bumper (TrainEnvConfig::bump_speed_min) in a share of the environments of one trained robot, 0 to 1,
  // spread evenly over the whole batch by each row's index in it (so a batch split over processes has the same
  // ones); the worlds are built anew, so call it before reset (and after set_crowds)
  void set_bumpers(double share);
  // the rows grouped into worlds of 1 to 4 trained robots (TRAIN_CROWD_SIZES) by the weights of shares of the
  // rows in each size (they need not add up to 1): the rows of each size in turn, a size's rows rounded down to
  // whole worlds, the remainder in worlds of one; a lying robot in config.lying_share of the crowds. The worlds
  // are built anew (without bumpers), so call it before set_bumpers and reset. A batch split over processes
  // groups the rows of each process alone
  void set_crowds(const std::array<double, TRAIN_CROWD_SIZES.size()>& shares);
  // the lying robots of the crowds get up by the player's keyframe routines of files (crowd_get_up.hpp) after each
  // time they are laid down, instead of lying limp; for the worlds as set_crowds built them, so call it after it.
  // The player's reports of a bad keyframe file (BadInput, FileNotFound) pass through
  void set_lying_get_up(const DataFiles& files);

  // the observation of row i as the walking policy builds it, for its current state
  void observe(int i, std::span<float, WALK_OBS_SIZE> obs, std::span<float, TRAIN_PRIVILEGED_SIZE> privileged) const;

  // whether env's trained robot r touches another robot
  static bool robot_touches_another(const TrainEnv& env, int r);
  // whether env's two robots touch (false without a bumper)
  static bool robots_touch(const TrainEnv& env);

  // the command that walks env's trained robot r to its target (set): the decision rules' walk_to_point
  static Eigen::Vector3d command_to_target(const TrainEnv& env, int r = 0);

 private:
  void _reset_robot(TrainEnv& env, int r);
  // trained robot r's command drawn anew: in a crowd, config.together_share of the draws bring it to the others
  void _sample_command(TrainEnv& env, int r);
  // a free place for crowd robot r near the meeting point, with a random heading
  void _place_in_crowd(TrainEnv& env, int r);
  // the crowd's meeting point and marching direction drawn again when their time has come
  void _scene(TrainEnv& env) const;
  // the lying robot laid down again near the meeting point when its time has come
  void _lay_down(TrainEnv& env) const;

  // the output arrays of step, for the whole batch
  struct StepOutput {
    float* obs;
    float* privileged;
    float* info;
    float* terminal_obs;
    float* terminal_privileged;
    std::uint8_t* done;
    std::uint8_t* truncated;
  };
  // one control period of environment e with the actions of its rows, writing its rows of out
  void _step_env(int e, const float* actions, const StepOutput& out);
  // the action sent: the joint commands of the one that acts now (after the episode's latency); returns the sum
  // of (action - previous action)²
  double _apply_action(TrainEnv& env, int r, const float* action) const;
  // the joint commands of an action that acts
  void _command_joints(TrainEnv& env, int r, const float* action) const;
  // the environments of the rows anew: one per group of the sizes given in row order, seeded by their first row
  void _build(const std::vector<int>& sizes, const std::vector<bool>& lying);

  // which feet of robot r touch the floor, into its contact_l / contact_r
  static void _scan_contacts(TrainEnv& env, int r);
  // work(e) for every environment e, on the worker threads
  void _run_parallel(const std::function<void(int)>& work);

  std::uint64_t _seed = 0;
  int _first = 0;                          // the batch index of row 0
  std::vector<std::pair<int, int>> _rows;  // environment and trained robot of each row
  std::vector<int> _first_row;             // the first row of each environment
  std::unique_ptr<TrainPool> _pool;
};
