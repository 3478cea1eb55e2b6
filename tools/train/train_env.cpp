#include "tools/train/train_env.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "represetations/spatial.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "tools/train/crowd_get_up.hpp"
#include "tools/train/train_draws.hpp"
#include "utils/units.hpp"

using sim::JointCommand;
using sim::PhysicsFailure;
using sim::PhysicsWorld;
using sim::Posture;
using sim::RobotSensors;

namespace {

// an angle moved into [-pi, pi)
double wrap_pi(double a) { return wrap_to(a, -std::numbers::pi, std::numbers::pi); }

constexpr double TOUCH_MEMORY = 1.0;    // [s] how long after a touch of another robot TOUCHED stays set
constexpr double CROWD_GAP = 0.8;       // [m] a crowd robot starts at least this far from the others' torsos
constexpr double SCENE_MIN = 6.0;       // [s] a crowd's meeting point and marching direction are drawn again
constexpr double SCENE_MAX = 12.0;      //     after a time in [min, max]
constexpr double MEETING_RADIUS = 1.5;  // [m] the meeting point lies within this of the centre spot
constexpr int PLACE_TRIES = 30;         // draws of a free place before a crowd robot starts out of the way
constexpr double LYING_KP = 5.0;        // [N·m/rad] the lying robot's joints hold its pose limply
constexpr double LYING_KD = 0.5;        // [N·m·s/rad]
constexpr std::array<Posture, 4> LYING_POSTURES = {Posture::ON_BACK, Posture::ON_FRONT, Posture::ON_LEFT_SIDE,
                                                   Posture::ON_RIGHT_SIDE};
// the walking policy's gains and default pose, in joint order
constexpr const std::array<int, t1::JOINT_COUNT>& KP = t1::WALK_KP;
constexpr const std::array<int, t1::JOINT_COUNT>& KV = t1::WALK_KV;
// Radians. Action targets are added to it, the observation is given it and the posture sums are
// measured from it, so a change shifts the meaning of the network's outputs as well.
constexpr const std::array<double, t1::JOINT_COUNT>& DEFAULT_ANGLES = t1::DEFAULT_POSE;
// the ball waits in a corner of the field, far from the robots' episodes around the centre spot
const Eigen::Vector3d BALL_PARKING(25.0, 17.0, 0.11);

// the names of a world's robots: the trained ones in team 0, numbers 1 up; the one that is not trained (the
// bumper or the lying one) number 1 of team 1
std::vector<sim::RobotName> robot_names(int trained, bool other) {
  std::vector<sim::RobotName> names;
  for (int k = 0; k < trained; ++k) names.push_back(sim::RobotName{0, k + 1});
  if (other) names.push_back(sim::RobotName{1, 1});
  return names;
}

// row i of a batch of observations or privileged values
std::span<float, WALK_OBS_SIZE> obs_span(float* batch, int i) {
  // Rows are contiguous and do not overlap: row 2 starts at 2 * WALK_OBS_SIZE. Workers can
  // therefore write theirs at the same time.
  return std::span<float, WALK_OBS_SIZE>(batch + i * WALK_OBS_SIZE, WALK_OBS_SIZE);
}
std::span<float, TRAIN_PRIVILEGED_SIZE> privileged_span(float* batch, int i) {
  return std::span<float, TRAIN_PRIVILEGED_SIZE>(batch + i * TRAIN_PRIVILEGED_SIZE, TRAIN_PRIVILEGED_SIZE);
}

}  // namespace

// _apply_action indexes the gains by action number, so a size mismatch would read past the tables
// or leave joints without a command.
static_assert(KP.size() == WALK_ACTION_SIZE && KV.size() == WALK_ACTION_SIZE);

TrainEnv::TrainEnv(std::uint64_t seed, int trained, bool bumper_, bool lying_)
    : world(robot_names(trained, bumper_ || lying_)),
      rng(seed),
      latency_rng(seed ^ 0x9e3779b97f4a7c15ULL),
      robots(static_cast<std::size_t>(trained)),
      bumper(bumper_),
      lying(lying_) {
  for (int r = 0; r < trained; ++r) robots[static_cast<std::size_t>(r)].index = r;
  build_world(bumper_);
}

void TrainEnv::build_world(bool bumper_, bool anew) {
  const int trained = static_cast<int>(robots.size());
  if (anew || bumper_ != bumper) world = PhysicsWorld(robot_names(trained, bumper_ || lying));
  bumper = bumper_;
}

TrainEnvs::TrainEnvs(int count, int threads, std::uint64_t seed, int first) {
  if (count < 1)
    throw PhysicsFailure("training environments: count " + std::to_string(count) + ", should be 1 or more");
  if (first < 0)
    throw PhysicsFailure("training environments: first " + std::to_string(first) + ", should be 0 or more");
  _seed = seed;
  _first = first;
  _build(std::vector<int>(static_cast<std::size_t>(count), 1), std::vector<bool>(static_cast<std::size_t>(count)));
  _pool = std::make_unique<TrainPool>(std::clamp(threads, 1, count));
}

void TrainEnvs::_build(const std::vector<int>& sizes, const std::vector<bool>& lying) {
  envs.clear();
  _rows.clear();
  _first_row.clear();
  for (std::size_t e = 0; e < sizes.size(); ++e) {
    // an environment's seed from the batch seed and the batch index of its first row alone, whatever the
    // batch's size
    const int i = _first + static_cast<int>(_rows.size());
    std::seed_seq seq{static_cast<std::uint32_t>(_seed), static_cast<std::uint32_t>(_seed >> 32),
                      static_cast<std::uint32_t>(i)};
    std::array<std::uint32_t, 2> words{};
    seq.generate(words.begin(), words.end());
    envs.push_back(std::make_unique<TrainEnv>((std::uint64_t{words[0]} << 32) | words[1], sizes[e], false, lying[e]));
    _first_row.push_back(static_cast<int>(_rows.size()));
    for (int r = 0; r < sizes[e]; ++r) _rows.emplace_back(static_cast<int>(e), r);
  }
}

void TrainEnvs::set_crowds(const std::array<double, TRAIN_CROWD_SIZES.size()>& shares) {
  double total = 0;
  for (const double w : shares) {
    if (!(w >= 0.0) || !std::isfinite(w))
      throw PhysicsFailure("training environments: crowd share " + std::to_string(w) + ", should be 0 or more");
    total += w;
  }
  if (!(total > 0.0)) throw PhysicsFailure("training environments: crowd shares add up to 0, should be above 0");
  const int n = count();
  std::vector<int> sizes;
  int placed = 0;
  for (std::size_t k = 1; k < shares.size(); ++k) {
    const int size = static_cast<int>(k) + 1;
    const int worlds = static_cast<int>(std::floor(n * shares[k] / total / size));
    for (int w = 0; w < worlds; ++w) sizes.push_back(size);
    placed += worlds * size;
  }
  for (int r = placed; r < n; ++r) sizes.push_back(1);
  // a lying robot in every crowd whose running count lying_share · c steps past a whole number
  std::vector<bool> lying(sizes.size(), false);
  const double share = std::clamp(config.lying_share, 0.0, 1.0);
  int crowd = 0;
  for (std::size_t e = 0; e < sizes.size(); ++e) {
    if (sizes[e] < 2) continue;
    const double c = crowd++;
    lying[e] = std::floor((c + 1.0) * share) > std::floor(c * share);
  }
  _build(sizes, lying);
}

TrainEnvs::~TrainEnvs() = default;

void TrainEnvs::_run_parallel(const std::function<void(int)>& work) { _pool->run(static_cast<int>(envs.size()), work); }

void TrainEnvs::_sample_command(TrainEnv& env, int r) {
  TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  std::mt19937_64& rng = env.rng;
  const RobotSensors me = env.world.sensors(robot.index);
  if (env.is_crowd() && uniform(rng, 0, 1) < config.together_share) {
    const double slot = r - 0.5 * static_cast<double>(env.robots.size() - 1);
    robot.target = draw_together_target(rng, me.torso_pos.head<2>(), env.meeting_point, env.march, slot);
    robot.command = target_command(me, *robot.target);
  } else {
    const DrawnCommand drawn = draw_command(config, rng, me);
    robot.command = drawn.command;
    robot.target = drawn.target;
  }
  robot.command_steps_left = steps_between(rng, config.resample_min, config.resample_max);
}

Eigen::Vector3d TrainEnvs::command_to_target(const TrainEnv& env, int r) {
  const TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  return target_command(env.world.sensors(robot.index), *robot.target);
}

void TrainEnvs::_place_in_crowd(TrainEnv& env, int r) {
  // a place within crowd_radius of the meeting point, CROWD_GAP from every other robot; when none is found,
  // one out of the way beyond them
  std::mt19937_64& rng = env.rng;
  const int n = static_cast<int>(env.world.robots.size());
  const auto free = [&](const Eigen::Vector2d& p) {
    for (int k = 0; k < n; ++k)
      if (k != r && (env.world.sensors(k).torso_pos.head<2>() - p).norm() < CROWD_GAP) return false;
    return true;
  };
  Eigen::Vector2d place = Eigen::Vector2d::Zero();
  bool found = false;
  for (int t = 0; t < PLACE_TRIES && !found; ++t) {
    const double a = uniform(rng, -std::numbers::pi, std::numbers::pi);
    const double d = config.crowd_radius * std::sqrt(uniform(rng, 0, 1));
    place = env.meeting_point + d * Eigen::Vector2d(std::cos(a), std::sin(a));
    found = free(place);
  }
  if (!found) place = env.meeting_point + Eigen::Vector2d(config.crowd_radius + 2.0 + r, 0.0);
  env.world.place_robot(r, place.x(), place.y(), 0.0);
}

void TrainEnvs::_reset_robot(TrainEnv& env, int r) {
  TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  std::mt19937_64& rng = env.rng;
  const int w = robot.index;
  // the starting pose, drawn by the weights of config.start_mix
  const std::size_t kind = draw_kind(rng, config.start_mix);
  const double heading = uniform(rng, -std::numbers::pi, std::numbers::pi);
  Eigen::Vector2d place = Eigen::Vector2d::Zero();
  if (env.is_crowd()) {
    _place_in_crowd(env, w);
    place = env.world.sensors(w).torso_pos.head<2>();
  }
  if (kind == StartKind::BEAM) {
    env.world.beam(w, place.x(), place.y(), heading);
  } else if (kind == StartKind::GET_UP && !config.get_up_states.empty()) {
    std::uniform_int_distribution<std::size_t> state(0, config.get_up_states.size() - 1);
    env.world.set_robot_state(w, place.x(), place.y(), heading, config.get_up_states[state(rng)]);
  } else {
    std::array<double, t1::JOINT_COUNT> angles = t1::DEFAULT_POSE;
    const double noise = kind == StartKind::DEFAULT ? config.joint_noise : config.get_up_noise;
    for (double& a : angles) a += uniform(rng, -noise, noise);
    env.world.place_robot(w, place.x(), place.y(), heading, Posture::UPRIGHT, angles);
  }
  if (!env.is_crowd()) env.world.place_ball(BALL_PARKING);
  env.world.shove_trunk(w, Eigen::Vector3d::Zero(), 0);  // a shove of the last episode ends with it
  // the joints hold the default pose until the network's first action
  env.world.gain_scale = config.gain_scale;
  for (int j = 0; j < t1::JOINT_COUNT; ++j) {
    const auto u = static_cast<std::size_t>(j);
    env.world.set_joint_command(w, j, JointCommand{DEFAULT_ANGLES[u], 0.0, double(KP[u]), double(KV[u]), 0.0});
  }
  const double phi = uniform(rng, -std::numbers::pi, std::numbers::pi);
  robot.phase = {phi, wrap_pi(phi + std::numbers::pi)};
  if (robot.phase[1] >= std::numbers::pi) robot.phase[1] -= 2.0 * std::numbers::pi;
  robot.last_action.fill(0.0F);
  robot.latency.reset(
      std::discrete_distribution<int>(config.latency_mix.begin(), config.latency_mix.end())(env.latency_rng));
  robot.previous_torso_pos = env.world.sensors(w).torso_pos;
  _scan_contacts(env, r);
  robot.step_count = 0;
  if (env.is_crowd()) robot.touch_steps_left = 0;
  if (!config.fixed_commands) _sample_command(env, r);
  if (env.has_bumper()) {
    env.bumps.place(rng, env.world, env.other(), env.robots[0].command);
    env.robots[0].touch_steps_left = 0;
  }
  robot.pushes.start(config, rng);
}

void TrainEnvs::_scene(TrainEnv& env) const {
  if (!env.is_crowd() || --env.scene_steps_left > 0) return;
  const double a = uniform(env.rng, -std::numbers::pi, std::numbers::pi);
  const double d = MEETING_RADIUS * std::sqrt(uniform(env.rng, 0, 1));
  env.meeting_point = d * Eigen::Vector2d(std::cos(a), std::sin(a));
  env.march = uniform(env.rng, -std::numbers::pi, std::numbers::pi);
  env.scene_steps_left = steps_between(env.rng, SCENE_MIN, SCENE_MAX);
}

void TrainEnvs::_lay_down(TrainEnv& env) const {
  if (!env.lying || --env.lying_steps_left > 0) return;
  std::mt19937_64& rng = env.rng;
  const int other = env.other();
  const auto posture = LYING_POSTURES[std::uniform_int_distribution<std::size_t>(0, LYING_POSTURES.size() - 1)(rng)];
  const double a = uniform(rng, -std::numbers::pi, std::numbers::pi), d = uniform(rng, 0.0, 1.0);
  const Eigen::Vector2d place = env.meeting_point + d * Eigen::Vector2d(std::cos(a), std::sin(a));
  bool free = true;
  for (const TrainRobot& robot : env.robots)
    free = free && (env.world.sensors(robot.index).torso_pos.head<2>() - place).norm() >= CROWD_GAP;
  if (!free) {
    // tried again a second later, when the others may have moved on
    env.lying_steps_left = static_cast<int>(std::lround(1.0 / PhysicsWorld::CYCLE));
    return;
  }
  env.world.place_robot(other, place.x(), place.y(), uniform(rng, -std::numbers::pi, std::numbers::pi), posture);
  for (int j = 0; j < t1::JOINT_COUNT; ++j)
    env.world.set_joint_command(
        other, j, JointCommand{DEFAULT_ANGLES[static_cast<std::size_t>(j)], 0.0, LYING_KP, LYING_KD, 0.0});
  if (env.get_up) env.get_up->laid_down(env.world, other);
  env.lying_steps_left = steps_between(rng, config.lying_min, config.lying_max);
}

void TrainEnvs::set_lying_get_up(const DataFiles& files) {
  for (const std::unique_ptr<TrainEnv>& env : envs)
    if (env->lying) env->get_up = std::make_shared<CrowdGetUp>(files);
}

void TrainEnvs::reset(float* obs, float* privileged) {
  _run_parallel([&](int e) {
    TrainEnv& env = *envs[static_cast<std::size_t>(e)];
    if (env.is_crowd()) {
      // the robots stand out of the way while the first of them are placed anew
      for (int k = 0; k < static_cast<int>(env.world.robots.size()); ++k)
        env.world.place_robot(k, 30.0 + 2.0 * k, 0, 0);
      env.world.place_ball(BALL_PARKING);
      env.scene_steps_left = 0;
      _scene(env);
      env.lying_steps_left = 0;
      _lay_down(env);
    }
    for (int r = 0; r < static_cast<int>(env.robots.size()); ++r) {
      _reset_robot(env, r);
      const int i = _first_row[static_cast<std::size_t>(e)] + r;
      observe(i, obs_span(obs, i), privileged_span(privileged, i));
    }
  });
}

void TrainEnvs::set_commands(const float* commands) {
  for (int i = 0; i < count(); ++i) {
    const auto [e, r] = row(i);
    envs[static_cast<std::size_t>(e)]->robots[static_cast<std::size_t>(r)].command =
        Eigen::Vector3d(commands[3 * i], commands[3 * i + 1], commands[3 * i + 2]);
  }
}

void TrainEnvs::observe(int i, std::span<float, WALK_OBS_SIZE> obs,
                        std::span<float, TRAIN_PRIVILEGED_SIZE> privileged) const {
  const auto [e, r] = row(i);
  const TrainEnv& env = *envs[static_cast<std::size_t>(e)];
  const TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  const RobotSensors s = env.world.sensors(robot.index);
  // what the world model gives the walking policy: the rotation of the torso quaternion and the velocity
  // as the change of the torso position over one control period
  WalkSensors walk_sensors;
  walk_sensors.torso_xmat = s.torso_rotation();
  walk_sensors.torso_linvel = (s.torso_pos - robot.previous_torso_pos) / PhysicsWorld::CYCLE;
  // the walking observation reads the units of the wire: degrees
  std::array<double, t1::JOINT_COUNT> positions_deg{};
  std::array<double, t1::JOINT_COUNT> speeds_deg{};
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    positions_deg[j] = rad_to_deg(s.joint_angle[j]);
    speeds_deg[j] = rad_to_deg(s.joint_speed[j]);
  }
  walk_sensors.gyro = s.gyro * (180.0 / std::numbers::pi);
  walk_sensors.positions = positions_deg;
  walk_sensors.speeds = speeds_deg;
  fill_walk_observation(obs, walk_sensors, robot.command, robot.last_action,
                        walk_phase_shown(robot.command, robot.phase), DEFAULT_ANGLES);

  fill_privileged(env.world, robot, privileged);
}

void TrainEnvs::step(const float* actions, float* obs, float* privileged, float* info, float* terminal_obs,
                     float* terminal_privileged, std::uint8_t* done, std::uint8_t* truncated) {
  for (int k = 0; k < count() * WALK_ACTION_SIZE; ++k) {
    if (!std::isfinite(actions[k]))
      throw std::invalid_argument("action " + std::to_string(k % WALK_ACTION_SIZE) + " of environment " +
                                  std::to_string(_first + k / WALK_ACTION_SIZE) + " is " + std::to_string(actions[k]) +
                                  ", should be finite");
  }
  const StepOutput out{obs, privileged, info, terminal_obs, terminal_privileged, done, truncated};
  _run_parallel([&](int e) { _step_env(e, actions, out); });
}

void TrainEnvs::_step_env(int e, const float* actions, const StepOutput& out) {
  TrainEnv& env = *envs[static_cast<std::size_t>(e)];
  const int first = _first_row[static_cast<std::size_t>(e)];
  const int n = static_cast<int>(env.robots.size());
  std::array<std::array<double, 2>, TRAIN_CROWD_SIZES.size()> shown{};
  std::array<double, TRAIN_CROWD_SIZES.size()> action_rate{};
  _scene(env);
  _lay_down(env);
  if (env.get_up) env.get_up->step(env.world, env.other());
  for (int r = 0; r < n; ++r) {
    TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
    const auto u = static_cast<std::size_t>(r);
    shown[u] = walk_phase_shown(robot.command, robot.phase);
    action_rate[u] = _apply_action(env, r, actions + (first + r) * WALK_ACTION_SIZE);
    robot.pushes.step(config, env.rng, env.world, robot.index);
  }
  if (env.has_bumper()) env.bumps.step(config, env.rng, env.world, env.other());
  // the velocity of the next observation is taken over this cycle, as the world model takes it
  for (TrainRobot& robot : env.robots) robot.previous_torso_pos = env.world.sensors(robot.index).torso_pos;
  bool failed = false;
  try {
    env.world.step_cycle();
  } catch (const PhysicsFailure&) {
    failed = true;
  }
  std::array<bool, TRAIN_CROWD_SIZES.size()> ended{};
  for (int r = 0; r < n; ++r) {
    TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
    const int i = first + r;
    float* info = out.info + i * TRAIN_INFO_SIZE;
    ++robot.step_count;
    robot.phase = walk_phase_advanced(robot.phase, WALK_PHASE_DT);
    _scan_contacts(env, r);
    robot.touch_steps_left = robot_touches_another(env, r)
                                 ? static_cast<int>(std::lround(TOUCH_MEMORY / PhysicsWorld::CYCLE))
                                 : std::max(0, robot.touch_steps_left - 1);
    fill_info(env.world, robot, shown[static_cast<std::size_t>(r)], action_rate[static_cast<std::size_t>(r)],
              std::span<float, TRAIN_INFO_SIZE>(info, TRAIN_INFO_SIZE));

    const RobotSensors s = env.world.sensors(robot.index);
    const bool fallen = failed || !std::isfinite(s.torso_pos.z()) || s.torso_pos.z() < config.fall_height ||
                        s.torso_rotation()(2, 2) < config.fall_up_z;
    const bool timeout = !fallen && robot.step_count >= config.episode_steps;
    info[TrainInfo::FALLEN] = fallen ? 1.0F : 0.0F;
    info[TrainInfo::TIMEOUT] = timeout ? 1.0F : 0.0F;
    info[TrainInfo::PHYSICS_FAILED] = failed ? 1.0F : 0.0F;

    if (!config.fixed_commands && --robot.command_steps_left <= 0)
      _sample_command(env, r);
    else if (robot.target)
      robot.command = command_to_target(env, r);

    out.done[i] = fallen || timeout ? 1 : 0;
    out.truncated[i] = timeout ? 1 : 0;
    ended[static_cast<std::size_t>(r)] = fallen || timeout;
    if ((fallen || timeout) && !failed)
      observe(i, obs_span(out.terminal_obs, i), privileged_span(out.terminal_privileged, i));
  }
  // a failure ends every episode of the world, which is built anew; otherwise only the ended ones start again
  if (failed) {
    env.build_world(env.has_bumper(), true);
    if (env.is_crowd()) {
      env.scene_steps_left = 0;
      _scene(env);
      env.lying_steps_left = 0;
      _lay_down(env);
    }
  }
  for (int r = 0; r < n; ++r) {
    if (ended[static_cast<std::size_t>(r)]) _reset_robot(env, r);
    observe(first + r, obs_span(out.obs, first + r), privileged_span(out.privileged, first + r));
  }
}

double TrainEnvs::_apply_action(TrainEnv& env, int r, const float* action) const {
  TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  env.world.gain_scale = config.gain_scale;
  double action_rate = 0;
  for (std::size_t j = 0; j < WALK_ACTION_SIZE; ++j) {
    const double change = static_cast<double>(action[j]) - static_cast<double>(robot.last_action[j]);
    action_rate += change * change;
  }
  std::copy_n(action, WALK_ACTION_SIZE, robot.last_action.begin());
  if (const std::optional<WalkAction> acting = robot.latency.send(robot.last_action))
    _command_joints(env, r, acting->data());
  return action_rate;
}

void TrainEnvs::_command_joints(TrainEnv& env, int r, const float* action) const {
  // the action meaning of the walking policy: target = default angle + action [rad], with its gains
  const int w = env.robots[static_cast<std::size_t>(r)].index;
  for (int j = 0; j < WALK_ACTION_SIZE; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const double target = static_cast<double>(action[j]) + DEFAULT_ANGLES[u];
    env.world.set_joint_command(w, j, JointCommand{target, 0.0, double(KP[u]), double(KV[u]), 0.0});
  }
}

void TrainEnvs::set_bumpers(double share) {
  if (!(share >= 0.0 && share <= 1.0))
    throw PhysicsFailure("training environments: bumper share " + std::to_string(share) + ", should be 0 to 1");
  for (std::size_t k = 0; k < envs.size(); ++k) {
    if (envs[k]->is_crowd()) continue;
    // batch index g has a bumper when the running count share · g steps past a whole number there
    const double g = static_cast<double>(_first) + static_cast<double>(_first_row[k]);
    envs[k]->build_world(std::floor((g + 1.0) * share) > std::floor(g * share));
  }
}

bool TrainEnvs::robot_touches_another(const TrainEnv& env, int r) {
  return env.world.robots.size() > 1 && env.world.touches_another_robot(env.robots[static_cast<std::size_t>(r)].index);
}

bool TrainEnvs::robots_touch(const TrainEnv& env) { return env.has_bumper() && robot_touches_another(env, 0); }

void TrainEnvs::_scan_contacts(TrainEnv& env, int r) {
  TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  const std::array<sim::FootState, 2> feet = env.world.feet(robot.index);
  robot.contact_l = feet[0].touching;
  robot.contact_r = feet[1].touching;
}
