#include "tools/train/train_env.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include <mujoco/mujoco.h>

#include "decision_maker/motion_targets.hpp"
#include "represetations/spatial.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "utils/units.hpp"

using sim::JointCommand;
using sim::PhysicsFailure;
using sim::PhysicsRobot;
using sim::PhysicsWorld;
using sim::Posture;
using sim::RobotSensors;

namespace {

// an angle moved into [-pi, pi)
double wrap_pi(double a) { return wrap_to(a, -std::numbers::pi, std::numbers::pi); }

constexpr std::array<sim::RobotName, 1> ROBOT = {sim::RobotName{0, 1}};
// the trained robot and the bumper
constexpr std::array<sim::RobotName, 2> ROBOT_AND_BUMPER = {sim::RobotName{0, 1}, sim::RobotName{1, 1}};
// the bumper holds the default pose stiffly: it stands without a controller of its own [N·m/rad, N·m·s/rad]
constexpr double BUMPER_LEG_KP = 300.0;
constexpr double BUMPER_KP = 60.0;
constexpr double BUMPER_KD = 3.0;
constexpr double BUMP_LONGEST = 6.0;  // [s] a bumper that has not reached the trained robot by then stops
constexpr double TOUCH_MEMORY = 1.0;  // [s] how long after a touch of the bumper TOUCHED stays set
constexpr double PUSH_MEMORY = 1.0;   // [s] how long after a random push PUSHED stays set
// the walking policy's gains and default pose, in joint order
constexpr const std::array<int, t1::JOINT_COUNT>& KP = t1::WALK_KP;
constexpr const std::array<int, t1::JOINT_COUNT>& KV = t1::WALK_KV;
constexpr const std::array<double, t1::JOINT_COUNT>& DEFAULT_ANGLES = t1::DEFAULT_POSE;
// the ball waits in a corner of the field, far from the robot's episodes around the centre spot
const Eigen::Vector3d BALL_PARKING(25.0, 17.0, 0.11);

double uniform(std::mt19937_64& rng, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(rng);
}

// environment i's rows of a batch of observations or privileged values
std::span<float, WALK_OBS_SIZE> obs_span(float* batch, int i) {
  return std::span<float, WALK_OBS_SIZE>(batch + i * WALK_OBS_SIZE, WALK_OBS_SIZE);
}
std::span<float, TRAIN_PRIVILEGED_SIZE> privileged_span(float* batch, int i) {
  return std::span<float, TRAIN_PRIVILEGED_SIZE>(batch + i * TRAIN_PRIVILEGED_SIZE, TRAIN_PRIVILEGED_SIZE);
}

// the joints whose offsets from the default pose count as posture (arms, waist, hip roll and yaw)
bool is_posture_joint(std::size_t j) { return (j >= 2 && j <= 10) || j == 12 || j == 13 || j == 18 || j == 19; }

// the force and torque applied to the robot's trunk (MuJoCo's xfrc_applied): the shove of a push
double* shove_of(TrainEnv& env) { return env.world.data->xfrc_applied + 6 * env.world.robots[0].trunk_body; }

}  // namespace

static_assert(KP.size() == WALK_ACTION_SIZE && KV.size() == WALK_ACTION_SIZE);

TrainEnv::TrainEnv(std::uint64_t seed, bool bumper)
    : world(ROBOT), rng(seed), latency_rng(seed ^ 0x9e3779b97f4a7c15ULL) {
  build_world(bumper);
}

void TrainEnv::build_world(bool bumper, bool anew) {
  if (anew || bumper != has_bumper()) world = bumper ? PhysicsWorld(ROBOT_AND_BUMPER) : PhysicsWorld(ROBOT);
  const mjModel* m = world.model.get();
  left_foot_geom = right_foot_geom = -1;
  const std::string prefix = sim::robot_prefix(ROBOT[0]);
  left_foot_body = mj_name2id(m, mjOBJ_BODY, (prefix + "left_foot").c_str());
  right_foot_body = mj_name2id(m, mjOBJ_BODY, (prefix + "right_foot").c_str());
  for (int g = 0; g < m->ngeom; ++g) {
    if (m->geom_bodyid[g] == left_foot_body) left_foot_geom = g;
    if (m->geom_bodyid[g] == right_foot_body) right_foot_geom = g;
  }
  if (left_foot_geom < 0 || right_foot_geom < 0)
    throw PhysicsFailure("training environment: no foot geoms in the scene");
  bumper_sole_geoms.clear();
  if (!bumper) return;
  for (int g = 0; g < m->ngeom; ++g)
    if (m->geom_bodyid[g] == world.robots[1].left_foot_body || m->geom_bodyid[g] == world.robots[1].right_foot_body)
      bumper_sole_geoms.push_back(g);
}

void TrainEnv::set_bumper_gliding(bool gliding) {
  // gliding, the soles' contacts with the floor are frictionless: their priority makes their own condim hold
  mjModel* m = world.model.get();
  for (int g : bumper_sole_geoms) {
    m->geom_priority[g] = gliding ? 1 : 0;
    m->geom_condim[g] = gliding ? 1 : 3;
  }
}

double TrainEnvs::phase_dt() { return WALK_PHASE_DT; }

TrainEnvs::TrainEnvs(int count, int threads, std::uint64_t seed, int first) {
  if (count < 1)
    throw PhysicsFailure("training environments: count " + std::to_string(count) + ", should be 1 or more");
  if (first < 0)
    throw PhysicsFailure("training environments: first " + std::to_string(first) + ", should be 0 or more");
  for (int i = first; i < first + count; ++i) {
    // environment i's seed from the batch seed and i alone, whatever the batch's size
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(i)};
    std::array<std::uint32_t, 2> words{};
    seq.generate(words.begin(), words.end());
    envs.push_back(std::make_unique<TrainEnv>((std::uint64_t{words[0]} << 32) | words[1]));
  }
  _first = first;
  _worker_count = std::clamp(threads, 1, count);
  for (int t = 0; t < _worker_count; ++t) _threads.emplace_back([this, t] { _worker(t); });
}

TrainEnvs::~TrainEnvs() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _start.notify_all();
  for (std::thread& thread : _threads) thread.join();
}

void TrainEnvs::_worker(int t) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* work = nullptr;
    {
      std::unique_lock lock(_mutex);
      _start.wait(lock, [&] { return _stop || _generation != seen; });
      if (_stop) return;
      seen = _generation;
      work = _work;
    }
    const int n = count();
    std::exception_ptr failure;
    try {
      for (int i = t; i < n; i += _worker_count) (*work)(i);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(_mutex);
      if (failure && !_failure) _failure = failure;
      --_busy;
    }
    _finished.notify_all();
  }
}

void TrainEnvs::_run_parallel(const std::function<void(int)>& work) {
  {
    std::lock_guard lock(_mutex);
    _work = &work;
    _busy = _worker_count;
    ++_generation;
  }
  _start.notify_all();
  std::unique_lock lock(_mutex);
  _finished.wait(lock, [&] { return _busy == 0; });
  // the first exception of a worker, thrown on in the caller's thread
  if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
}

void TrainEnvs::_sample_command(TrainEnv& env) {
  std::mt19937_64& rng = env.rng;
  // the kind of command, drawn by the weights of config.command_mix
  const auto& mix = config.command_mix;
  double pick = uniform(rng, 0, std::accumulate(mix.begin(), mix.end(), 0.0));
  std::size_t kind = 0;
  while (kind + 1 < mix.size() && pick >= mix[kind]) pick -= mix[kind++];
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  env.target.reset();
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
    const RobotSensors s = env.world.sensors(0);
    const double bearing = uniform(rng, -std::numbers::pi, std::numbers::pi);
    const double distance = uniform(rng, 0.2, 8.0);
    env.target =
        Eigen::Vector3d(s.torso_pos.x() + distance * std::cos(bearing), s.torso_pos.y() + distance * std::sin(bearing),
                        uniform(rng, -std::numbers::pi, std::numbers::pi));
    c = command_to_target(env);
  }
  env.command = c;
  env.command_steps_left =
      static_cast<int>(std::lround(uniform(rng, config.resample_min, config.resample_max) / PhysicsWorld::CYCLE));
}

Eigen::Vector3d TrainEnvs::command_to_target(const TrainEnv& env) {
  const RobotSensors s = env.world.sensors(0);
  return walk_to_point(s.torso_pos.head<2>(), yaw_from_quat_wxyz(s.torso_quat), env.target->head<2>(), env.target->z());
}

void TrainEnvs::_reset_env(TrainEnv& env) {
  std::mt19937_64& rng = env.rng;
  // the starting pose, drawn by the weights of config.start_mix
  const auto& mix = config.start_mix;
  double pick = uniform(rng, 0, std::accumulate(mix.begin(), mix.end(), 0.0));
  std::size_t kind = 0;
  while (kind + 1 < mix.size() && pick >= mix[kind]) pick -= mix[kind++];
  const double heading = uniform(rng, -std::numbers::pi, std::numbers::pi);
  if (kind == StartKind::BEAM) {
    env.world.beam(0, 0.0, 0.0, heading);
  } else if (kind == StartKind::GET_UP && !config.get_up_states.empty()) {
    std::uniform_int_distribution<std::size_t> state(0, config.get_up_states.size() - 1);
    env.world.set_robot_state(0, 0.0, 0.0, heading, config.get_up_states[state(rng)]);
  } else {
    std::array<double, t1::JOINT_COUNT> angles = t1::DEFAULT_POSE;
    const double noise = kind == StartKind::DEFAULT ? config.joint_noise : config.get_up_noise;
    for (double& a : angles) a += uniform(rng, -noise, noise);
    env.world.place_robot(0, 0.0, 0.0, heading, Posture::UPRIGHT, angles);
  }
  env.world.place_ball(BALL_PARKING);
  std::fill_n(shove_of(env), 6, 0.0);
  env.shove_steps_left = 0;
  // the joints hold the default pose until the network's first action
  env.world.gain_scale = config.gain_scale;
  for (int j = 0; j < t1::JOINT_COUNT; ++j) {
    const auto u = static_cast<std::size_t>(j);
    env.world.set_joint_command(0, j, JointCommand{DEFAULT_ANGLES[u], 0.0, double(KP[u]), double(KV[u]), 0.0});
  }
  const double phi = uniform(rng, -std::numbers::pi, std::numbers::pi);
  env.phase = {phi, wrap_pi(phi + std::numbers::pi)};
  if (env.phase[1] >= std::numbers::pi) env.phase[1] -= 2.0 * std::numbers::pi;
  env.last_action.fill(0.0F);
  env.latency = static_cast<int>(
      std::discrete_distribution<int>(config.latency_mix.begin(), config.latency_mix.end())(env.latency_rng));
  env.pending_count = 0;
  env.previous_torso_pos = env.world.sensors(0).torso_pos;
  _scan_contacts(env);
  env.step_count = 0;
  if (!config.fixed_commands) _sample_command(env);
  if (env.has_bumper()) _place_bumper(env);
  env.push_steps_left =
      config.push_interval > 0
          ? static_cast<int>(std::lround(uniform(rng, 0.5, 1.5) * config.push_interval / PhysicsWorld::CYCLE))
          : -1;
  env.pushed_steps_left = 0;
}

void TrainEnvs::reset(float* obs, float* privileged) {
  _run_parallel([&](int i) {
    _reset_env(*envs[static_cast<std::size_t>(i)]);
    observe(i, obs_span(obs, i), privileged_span(privileged, i));
  });
}

void TrainEnvs::set_commands(const float* commands) {
  for (int i = 0; i < count(); ++i) {
    TrainEnv& env = *envs[static_cast<std::size_t>(i)];
    env.command = Eigen::Vector3d(commands[3 * i], commands[3 * i + 1], commands[3 * i + 2]);
  }
}

void TrainEnvs::observe(int i, std::span<float, WALK_OBS_SIZE> obs,
                        std::span<float, TRAIN_PRIVILEGED_SIZE> privileged) const {
  const TrainEnv& env = *envs[static_cast<std::size_t>(i)];
  const RobotSensors s = env.world.sensors(0);
  // what the world model gives the walking policy: the rotation of the torso quaternion and the velocity
  // as the change of the torso position over one control period
  WalkSensors walk_sensors;
  walk_sensors.torso_xmat = s.torso_rotation();
  walk_sensors.torso_linvel = (s.torso_pos - env.previous_torso_pos) / PhysicsWorld::CYCLE;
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
  fill_walk_observation(obs, walk_sensors, env.command, env.last_action, walk_phase_shown(env.command, env.phase),
                        DEFAULT_ANGLES);

  const mjData* d = env.world.data.get();
  const PhysicsRobot& robot = env.world.robots[0];
  const Eigen::Vector3d v_field = Eigen::Map<const Eigen::Vector3d>(d->qvel + robot.root_dof);
  const Eigen::Vector3d v_torso = walk_sensors.torso_xmat.transpose() * v_field;
  std::size_t k = 0;
  for (int a = 0; a < 3; ++a) privileged[k++] = static_cast<float>(v_torso[a]);
  privileged[k++] = static_cast<float>(s.torso_pos.z());
  privileged[k++] = env.contact_l ? 1.0F : 0.0F;
  privileged[k++] = env.contact_r ? 1.0F : 0.0F;
  privileged[k++] = static_cast<float>(d->xpos[3 * env.left_foot_body + 2]);
  privileged[k++] = static_cast<float>(d->xpos[3 * env.right_foot_body + 2]);
  privileged[k++] = static_cast<float>(std::sin(env.phase[0]));
  privileged[k++] = static_cast<float>(std::cos(env.phase[0]));
  privileged[k++] = static_cast<float>(env.command_steps_left * PhysicsWorld::CYCLE);
  privileged[k++] = static_cast<float>(env.step_count * PhysicsWorld::CYCLE);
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
  _run_parallel([&](int i) { _step_env(i, actions + i * WALK_ACTION_SIZE, out); });
}

void TrainEnvs::_step_env(int i, const float* action, const StepOutput& out) {
  TrainEnv& env = *envs[static_cast<std::size_t>(i)];
  float* info = out.info + i * TRAIN_INFO_SIZE;
  const std::array<double, 2> shown = walk_phase_shown(env.command, env.phase);
  const double action_rate = _apply_action(env, action);
  _push(env);
  _bump(env);
  // the velocity of the next observation is taken over this cycle, as the world model takes it
  env.previous_torso_pos = env.world.sensors(0).torso_pos;
  bool failed = false;
  try {
    env.world.step_cycle();
  } catch (const PhysicsFailure&) {
    failed = true;
  }
  ++env.step_count;
  env.phase = walk_phase_advanced(env.phase, phase_dt());
  _scan_contacts(env);
  env.touch_steps_left = robots_touch(env) ? static_cast<int>(std::lround(TOUCH_MEMORY / PhysicsWorld::CYCLE))
                                           : std::max(0, env.touch_steps_left - 1);
  _fill_info(env, shown, action_rate, info);

  const RobotSensors s = env.world.sensors(0);
  const bool fallen = failed || !std::isfinite(s.torso_pos.z()) || s.torso_pos.z() < config.fall_height ||
                      s.torso_rotation()(2, 2) < config.fall_up_z;
  const bool timeout = !fallen && env.step_count >= config.episode_steps;
  info[TrainInfo::FALLEN] = fallen ? 1.0F : 0.0F;
  info[TrainInfo::TIMEOUT] = timeout ? 1.0F : 0.0F;
  info[TrainInfo::PHYSICS_FAILED] = failed ? 1.0F : 0.0F;

  if (!config.fixed_commands && --env.command_steps_left <= 0)
    _sample_command(env);
  else if (env.target)
    env.command = command_to_target(env);

  out.done[i] = fallen || timeout ? 1 : 0;
  out.truncated[i] = timeout ? 1 : 0;
  if (fallen || timeout) {
    if (!failed) observe(i, obs_span(out.terminal_obs, i), privileged_span(out.terminal_privileged, i));
    if (failed) env.build_world(env.has_bumper(), true);
    _reset_env(env);
  }
  observe(i, obs_span(out.obs, i), privileged_span(out.privileged, i));
}

double TrainEnvs::_apply_action(TrainEnv& env, const float* action) const {
  env.world.gain_scale = config.gain_scale;
  double action_rate = 0;
  for (std::size_t j = 0; j < WALK_ACTION_SIZE; ++j) {
    const double change = static_cast<double>(action[j]) - static_cast<double>(env.last_action[j]);
    action_rate += change * change;
  }
  std::copy_n(action, WALK_ACTION_SIZE, env.last_action.begin());
  if (env.latency == 0) {
    _command_joints(env, action);
    return action_rate;
  }
  // the oldest pending action acts once the latency's count of later ones waits behind it; until then the
  // joints hold what they were last commanded
  auto& pending = env.pending;
  if (env.pending_count == env.latency) {
    _command_joints(env, pending[0].data());
    std::rotate(pending.begin(), pending.begin() + 1, pending.begin() + env.latency);
    --env.pending_count;
  }
  std::copy_n(action, WALK_ACTION_SIZE, pending[static_cast<std::size_t>(env.pending_count++)].begin());
  return action_rate;
}

void TrainEnvs::_command_joints(TrainEnv& env, const float* action) const {
  // the action meaning of the walking policy: target = default angle + action [rad], with its gains
  for (int j = 0; j < WALK_ACTION_SIZE; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const double target = static_cast<double>(action[j]) + DEFAULT_ANGLES[u];
    env.world.set_joint_command(0, j, JointCommand{target, 0.0, double(KP[u]), double(KV[u]), 0.0});
  }
}

void TrainEnvs::_push(TrainEnv& env) const {
  mjData* d = env.world.data.get();
  double* shove = shove_of(env);
  if (env.shove_steps_left > 0 && --env.shove_steps_left == 0) std::fill_n(shove, 6, 0.0);
  if (env.pushed_steps_left > 0) --env.pushed_steps_left;
  if (env.push_steps_left > 0) {
    --env.push_steps_left;
    return;
  }
  if (env.push_steps_left < 0) return;
  const int dof = env.world.robots[0].root_dof;
  const double angle = uniform(env.rng, -std::numbers::pi, std::numbers::pi);
  const double speed = uniform(env.rng, 0.0, config.push_speed);
  d->qvel[dof] += speed * std::cos(angle);
  d->qvel[dof + 1] += speed * std::sin(angle);
  if (config.shove_force > 0.0) {
    const double force = uniform(env.rng, 0.0, config.shove_force);
    shove[0] = force * std::cos(angle);
    shove[1] = force * std::sin(angle);
    env.shove_steps_left = std::max(1, static_cast<int>(std::lround(config.shove_seconds / PhysicsWorld::CYCLE)));
  }
  env.push_steps_left =
      static_cast<int>(std::lround(uniform(env.rng, 0.5, 1.5) * config.push_interval / PhysicsWorld::CYCLE));
  env.pushed_steps_left = static_cast<int>(std::lround(PUSH_MEMORY / PhysicsWorld::CYCLE));
}

void TrainEnvs::set_bumpers(double share) {
  if (!(share >= 0.0 && share <= 1.0))
    throw PhysicsFailure("training environments: bumper share " + std::to_string(share) + ", should be 0 to 1");
  for (std::size_t k = 0; k < envs.size(); ++k) {
    // batch index g has a bumper when the running count share · g steps past a whole number there
    const double g = static_cast<double>(_first) + static_cast<double>(k);
    envs[k]->build_world(std::floor((g + 1.0) * share) > std::floor(g * share));
  }
}

void TrainEnvs::_place_bumper(TrainEnv& env) const {
  std::mt19937_64& rng = env.rng;
  const RobotSensors me = env.world.sensors(0);
  const Eigen::Matrix3d R = me.torso_rotation();
  const Eigen::Vector2d walk = env.command.head<2>();
  // half the time, when the command walks, the bumper stands still in the way, for the robot to walk into;
  // otherwise anywhere around, and it runs into the robot
  const bool in_the_way = walk.norm() >= 0.1 && uniform(rng, 0, 1) < 0.5;
  const double bearing = in_the_way ? std::atan2(R(1, 0), R(0, 0)) + std::atan2(walk.y(), walk.x())
                                    : uniform(rng, -std::numbers::pi, std::numbers::pi);
  const double distance = uniform(rng, 0.8, 2.0);
  const double aside = in_the_way ? uniform(rng, -0.15, 0.15) : 0.0;
  const double c = std::cos(bearing), s = std::sin(bearing);
  env.world.place_robot(1, me.torso_pos.x() + distance * c - aside * s, me.torso_pos.y() + distance * s + aside * c,
                        uniform(rng, -std::numbers::pi, std::numbers::pi));
  for (int j = 0; j < t1::JOINT_COUNT; ++j) {
    const double kp = j >= JointsList::LEFT_HIP_PITCH ? BUMPER_LEG_KP : BUMPER_KP;  // the legs follow the waist
    env.world.set_joint_command(1, j,
                                JointCommand{DEFAULT_ANGLES[static_cast<std::size_t>(j)], 0.0, kp, BUMPER_KD, 0.0});
  }
  env.bump_steps_left = in_the_way ? -1 : static_cast<int>(std::lround(uniform(rng, 0.5, 6.0) / PhysicsWorld::CYCLE));
  env.glide_steps_left = 0;
  env.touch_steps_left = 0;
  env.set_bumper_gliding(false);
}

void TrainEnvs::_bump(TrainEnv& env) const {
  if (!env.has_bumper()) return;
  if (env.bump_steps_left > 0 && --env.bump_steps_left == 0) {
    const Eigen::Vector3d offset = env.world.sensors(0).torso_pos - env.world.sensors(1).torso_pos;
    env.bump_steps_left = -1;
    if (offset.head<2>().norm() < 1e-6) return;
    env.bump_velocity = offset.head<2>().normalized() * uniform(env.rng, config.bump_speed_min, config.bump_speed_max);
    env.glide_steps_left = static_cast<int>(std::lround(BUMP_LONGEST / PhysicsWorld::CYCLE));
    env.pressing = false;
    env.set_bumper_gliding(true);
  }
  if (env.glide_steps_left <= 0) return;
  // once they touch, the bumper goes on pressing for 0.2 to 1 s, as a walking robot does, then stands still
  if (!env.pressing && robots_touch(env)) {
    env.pressing = true;
    env.glide_steps_left = static_cast<int>(std::lround(uniform(env.rng, 0.2, 1.0) / PhysicsWorld::CYCLE));
  }
  if (--env.glide_steps_left == 0) {
    env.set_bumper_gliding(false);
    return;
  }
  mjData* d = env.world.data.get();
  const int dof = env.world.robots[1].root_dof;
  d->qvel[dof] = env.bump_velocity.x();
  d->qvel[dof + 1] = env.bump_velocity.y();
}

bool TrainEnvs::robots_touch(const TrainEnv& env) {
  if (!env.has_bumper()) return false;
  const mjModel* m = env.world.model.get();
  const mjData* d = env.world.data.get();
  const int me = env.world.robots[0].trunk_body, bumper = env.world.robots[1].trunk_body;
  for (int c = 0; c < d->ncon; ++c) {
    const int a = m->body_rootid[m->geom_bodyid[d->contact[c].geom1]];
    const int b = m->body_rootid[m->geom_bodyid[d->contact[c].geom2]];
    if ((a == me && b == bumper) || (a == bumper && b == me)) return true;
  }
  return false;
}

void TrainEnvs::_scan_contacts(TrainEnv& env) {
  const mjData* d = env.world.data.get();
  env.contact_l = env.contact_r = false;
  for (int c = 0; c < d->ncon; ++c) {
    const int g1 = d->contact[c].geom1, g2 = d->contact[c].geom2;
    env.contact_l = env.contact_l || g1 == env.left_foot_geom || g2 == env.left_foot_geom;
    env.contact_r = env.contact_r || g1 == env.right_foot_geom || g2 == env.right_foot_geom;
  }
}

void TrainEnvs::_fill_info(const TrainEnv& env, const std::array<double, 2>& shown, double action_rate,
                           float* info) const {
  std::fill_n(info, TRAIN_INFO_SIZE, 0.0F);
  const mjModel* m = env.world.model.get();
  const mjData* d = env.world.data.get();
  const PhysicsRobot& robot = env.world.robots[0];
  const RobotSensors s = env.world.sensors(0);
  const Eigen::Matrix3d R = s.torso_rotation();
  const double yaw = std::atan2(R(1, 0), R(0, 0));
  const Eigen::Vector3d v_field = Eigen::Map<const Eigen::Vector3d>(d->qvel + robot.root_dof);
  const Eigen::Vector3d w_torso = Eigen::Map<const Eigen::Vector3d>(d->qvel + robot.root_dof + 3);
  const Eigen::Vector3d w_field = R * w_torso;
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  info[TrainInfo::VX] = static_cast<float>(cy * v_field.x() + sy * v_field.y());
  info[TrainInfo::VY] = static_cast<float>(-sy * v_field.x() + cy * v_field.y());
  info[TrainInfo::YAW_RATE] = static_cast<float>(w_field.z());
  info[TrainInfo::HEIGHT] = static_cast<float>(s.torso_pos.z());
  info[TrainInfo::UP_Z] = static_cast<float>(R(2, 2));
  double torque_sq = 0, speed_sq = 0, posture_sq = 0, leg_pose_sq = 0;
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    const double tau = d->qfrc_actuator[robot.joint_dof[j]] / t1::JOINTS[j].force_limit;
    torque_sq += tau * tau;
    const double qd = d->qvel[robot.joint_dof[j]];
    if (j >= 10) speed_sq += qd * qd;
    const double offset = d->qpos[robot.joint_qpos[j]] - DEFAULT_ANGLES[j];
    if (is_posture_joint(j))
      posture_sq += offset * offset;
    else if (j >= 11)
      leg_pose_sq += offset * offset;
  }
  info[TrainInfo::TORQUE_SQ] = static_cast<float>(torque_sq);
  info[TrainInfo::ACTION_RATE_SQ] = static_cast<float>(action_rate);
  info[TrainInfo::JOINT_SPEED_SQ] = static_cast<float>(speed_sq);
  info[TrainInfo::POSTURE_SQ] = static_cast<float>(posture_sq);
  info[TrainInfo::LEG_POSE_SQ] = static_cast<float>(leg_pose_sq);

  info[TrainInfo::CONTACT_L] = env.contact_l ? 1.0F : 0.0F;
  info[TrainInfo::CONTACT_R] = env.contact_r ? 1.0F : 0.0F;
  // the sole's lowest point: the foot box's centre height less its half extent along the vertical
  const auto sole_height = [&](int g) {
    const mjtNum* gm = d->geom_xmat + 9 * g;
    const mjtNum* size = m->geom_size + 3 * g;
    return d->geom_xpos[3 * g + 2] -
           (std::abs(gm[6]) * size[0] + std::abs(gm[7]) * size[1] + std::abs(gm[8]) * size[2]);
  };
  info[TrainInfo::FOOT_HEIGHT_L] = static_cast<float>(sole_height(env.left_foot_geom));
  info[TrainInfo::FOOT_HEIGHT_R] = static_cast<float>(sole_height(env.right_foot_geom));
  // foot speeds: object velocity of the foot bodies (rotational first, then linear, in the world frame)
  double slip = 0;
  std::array<mjtNum, 6> vel{};
  for (const auto& [body, contact] :
       {std::pair{env.left_foot_body, env.contact_l}, std::pair{env.right_foot_body, env.contact_r}}) {
    if (!contact) continue;
    mj_objectVelocity(m, d, mjOBJ_BODY, body, vel.data(), 0);
    slip += vel[3] * vel[3] + vel[4] * vel[4];
  }
  info[TrainInfo::SLIP] = static_cast<float>(slip);
  const Eigen::Vector3d pl = Eigen::Map<const Eigen::Vector3d>(d->xpos + 3 * env.left_foot_body);
  const Eigen::Vector3d pr = Eigen::Map<const Eigen::Vector3d>(d->xpos + 3 * env.right_foot_body);
  const Eigen::Vector3d delta = pl - pr;
  info[TrainInfo::FEET_DISTANCE] = static_cast<float>(-sy * delta.x() + cy * delta.y());
  double feet_yaw_sq = 0;
  for (int body : {env.left_foot_body, env.right_foot_body}) {
    const mjtNum* fm = d->xmat + 9 * body;
    const double e = wrap_pi(std::atan2(fm[3], fm[0]) - yaw);
    feet_yaw_sq += e * e;
  }
  info[TrainInfo::FEET_YAW_SQ] = static_cast<float>(feet_yaw_sq);
  // the gait: foot 0 (left) swings while sin phi0 > 0, foot 1 (right) while sin phi1 > 0; the phase is the
  // one the network was shown for this step, so standing (pi, pi) asks for both feet down
  const bool standing = env.command.norm() < WALK_STANDING_COMMAND_LENGTH;
  info[TrainInfo::SWING_L] = !standing && std::sin(shown[0]) > 0 ? 1.0F : 0.0F;
  info[TrainInfo::SWING_R] = !standing && std::sin(shown[1]) > 0 ? 1.0F : 0.0F;
  info[TrainInfo::STANDING] = standing ? 1.0F : 0.0F;
  info[TrainInfo::TILT_RATE_SQ] = static_cast<float>(w_torso.x() * w_torso.x() + w_torso.y() * w_torso.y());
  info[TrainInfo::VZ_SQ] = static_cast<float>(v_field.z() * v_field.z());
  info[TrainInfo::CMD_VX] = static_cast<float>(env.command[0]);
  info[TrainInfo::CMD_VY] = static_cast<float>(env.command[1]);
  info[TrainInfo::CMD_WZ] = static_cast<float>(env.command[2]);
  info[TrainInfo::POS_X] = static_cast<float>(s.torso_pos.x());
  info[TrainInfo::POS_Y] = static_cast<float>(s.torso_pos.y());
  info[TrainInfo::YAW] = static_cast<float>(yaw);
  info[TrainInfo::EPISODE_STEP] = static_cast<float>(env.step_count);
  info[TrainInfo::TOUCHED] = env.touch_steps_left > 0 ? 1.0F : 0.0F;
  info[TrainInfo::PUSHED] = env.pushed_steps_left > 0 ? 1.0F : 0.0F;
}
