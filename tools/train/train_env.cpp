#include "tools/train/train_env.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "decision_maker/motion_targets.hpp"
#include "represetations/spatial.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "utils/units.hpp"

using sim::JointCommand;
using sim::PhysicsFailure;
using sim::PhysicsWorld;
using sim::Posture;
using sim::RobotSensors;

namespace {

// an angle moved into [-pi, pi)
double wrap_pi(double a) { return wrap_to(a, -std::numbers::pi, std::numbers::pi); }

// the bumper holds the default pose stiffly: it stands without a controller of its own [N·m/rad, N·m·s/rad]
constexpr double BUMPER_LEG_KP = 300.0;
constexpr double BUMPER_KP = 60.0;
constexpr double BUMPER_KD = 3.0;
constexpr double BUMP_LONGEST = 6.0;    // [s] a bumper that has not reached the trained robot by then stops
constexpr double TOUCH_MEMORY = 1.0;    // [s] how long after a touch of another robot TOUCHED stays set
constexpr double PUSH_MEMORY = 1.0;     // [s] how long after a random push PUSHED stays set
constexpr double CROWD_GAP = 0.8;       // [m] a crowd robot starts at least this far from the others' torsos
constexpr double SHOULDER_GAP = 0.5;    // [m] sideways between the places of robots shoulder to shoulder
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
constexpr const std::array<double, t1::JOINT_COUNT>& DEFAULT_ANGLES = t1::DEFAULT_POSE;
// the ball waits in a corner of the field, far from the robots' episodes around the centre spot
const Eigen::Vector3d BALL_PARKING(25.0, 17.0, 0.11);

double uniform(std::mt19937_64& rng, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(rng);
}

// a time drawn in [low, high] seconds, in control periods
int steps_between(std::mt19937_64& rng, double low, double high) {
  return static_cast<int>(std::lround(uniform(rng, low, high) / PhysicsWorld::CYCLE));
}

// the kind drawn by the weights of mix
template <std::size_t N>
std::size_t draw_kind(std::mt19937_64& rng, const std::array<double, N>& mix) {
  double pick = uniform(rng, 0, std::accumulate(mix.begin(), mix.end(), 0.0));
  std::size_t kind = 0;
  while (kind + 1 < mix.size() && pick >= mix[kind]) pick -= mix[kind++];
  return kind;
}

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
  return std::span<float, WALK_OBS_SIZE>(batch + i * WALK_OBS_SIZE, WALK_OBS_SIZE);
}
std::span<float, TRAIN_PRIVILEGED_SIZE> privileged_span(float* batch, int i) {
  return std::span<float, TRAIN_PRIVILEGED_SIZE>(batch + i * TRAIN_PRIVILEGED_SIZE, TRAIN_PRIVILEGED_SIZE);
}

// the joints whose offsets from the default pose count as posture: arms, waist, hip roll and yaw
constexpr std::array<int, 13> POSTURE_JOINTS = {
    JointsList::LEFT_SHOULDER_PITCH, JointsList::LEFT_SHOULDER_ROLL,   JointsList::LEFT_ELBOW_PITCH,
    JointsList::LEFT_ELBOW_YAW,      JointsList::RIGHT_SHOULDER_PITCH, JointsList::RIGHT_SHOULDER_ROLL,
    JointsList::RIGHT_ELBOW_PITCH,   JointsList::RIGHT_ELBOW_YAW,      JointsList::WAIST,
    JointsList::LEFT_HIP_ROLL,       JointsList::LEFT_HIP_YAW,         JointsList::RIGHT_HIP_ROLL,
    JointsList::RIGHT_HIP_YAW};
bool is_posture_joint(std::size_t j) {
  return std::find(POSTURE_JOINTS.begin(), POSTURE_JOINTS.end(), static_cast<int>(j)) != POSTURE_JOINTS.end();
}
// the waist and the legs, whose speeds count (JOINT_SPEED_SQ)
bool is_waist_or_leg(std::size_t j) { return static_cast<int>(j) >= JointsList::WAIST; }
// the legs' joints that are not posture: hip pitch, knee and ankles (LEG_POSE_SQ)
bool is_leg_pose_joint(std::size_t j) {
  return static_cast<int>(j) >= JointsList::LEFT_HIP_PITCH && !is_posture_joint(j);
}

double heading_of(const RobotSensors& s) { return yaw_from_quat_wxyz(s.torso_quat); }

}  // namespace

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

void TrainEnv::set_bumper_gliding(bool gliding) { world.set_soles_gliding(other(), gliding); }

double TrainEnvs::phase_dt() { return WALK_PHASE_DT; }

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
  if (env.is_crowd() && uniform(rng, 0, 1) < config.together_share) {
    _sample_together(env, r);
    return;
  }
  const std::size_t kind = draw_kind(rng, config.command_mix);
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  robot.target.reset();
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
    const RobotSensors s = env.world.sensors(robot.index);
    const double bearing = uniform(rng, -std::numbers::pi, std::numbers::pi);
    const double distance = uniform(rng, 0.2, 8.0);
    robot.target =
        Eigen::Vector3d(s.torso_pos.x() + distance * std::cos(bearing), s.torso_pos.y() + distance * std::sin(bearing),
                        uniform(rng, -std::numbers::pi, std::numbers::pi));
    c = command_to_target(env, r);
  }
  robot.command = c;
  robot.command_steps_left = steps_between(rng, config.resample_min, config.resample_max);
}

void TrainEnvs::_sample_together(TrainEnv& env, int r) {
  TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  std::mt19937_64& rng = env.rng;
  const Eigen::Vector2d me = env.world.sensors(robot.index).torso_pos.head<2>();
  const auto kind = std::uniform_int_distribution<std::size_t>(0, TOGETHER_KINDS.size() - 1)(rng);
  const double facing = uniform(rng, -std::numbers::pi, std::numbers::pi);
  Eigen::Vector2d point = env.meeting_point;
  if (kind == TogetherKind::CONVERGE) {
    // each to the meeting point itself, within 0.3 m, as players on one ball
    const double a = uniform(rng, -std::numbers::pi, std::numbers::pi), d = uniform(rng, 0.0, 0.3);
    point += d * Eigen::Vector2d(std::cos(a), std::sin(a));
    robot.target = Eigen::Vector3d(point.x(), point.y(), facing);
  } else if (kind == TogetherKind::CROSS) {
    // through the meeting point to 1 to 3 m beyond it
    const Eigen::Vector2d way = env.meeting_point - me;
    const Eigen::Vector2d unit = way.norm() > 1e-6 ? Eigen::Vector2d(way.normalized()) : Eigen::Vector2d::UnitX();
    point += uniform(rng, 1.0, 3.0) * unit;
    robot.target = Eigen::Vector3d(point.x(), point.y(), std::atan2(unit.y(), unit.x()));
  } else {
    // the places beside each other across the marching direction, 2 to 4 m on from the meeting point
    const Eigen::Vector2d along(std::cos(env.march), std::sin(env.march));
    const Eigen::Vector2d across(-along.y(), along.x());
    const double slot = r - 0.5 * static_cast<double>(env.robots.size() - 1);
    point += uniform(rng, 2.0, 4.0) * along + slot * SHOULDER_GAP * across;
    robot.target = Eigen::Vector3d(point.x(), point.y(), env.march);
  }
  robot.command = command_to_target(env, r);
  robot.command_steps_left = steps_between(rng, config.resample_min, config.resample_max);
}

Eigen::Vector3d TrainEnvs::command_to_target(const TrainEnv& env, int r) {
  const TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  const RobotSensors s = env.world.sensors(robot.index);
  return walk_to_point(s.torso_pos.head<2>(), heading_of(s), robot.target->head<2>(), robot.target->z());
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
  env.world.shove_trunk(w, Eigen::Vector3d::Zero(), 0);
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
  robot.latency = static_cast<int>(
      std::discrete_distribution<int>(config.latency_mix.begin(), config.latency_mix.end())(env.latency_rng));
  robot.pending_count = 0;
  robot.previous_torso_pos = env.world.sensors(w).torso_pos;
  _scan_contacts(env, r);
  robot.step_count = 0;
  if (env.is_crowd()) robot.touch_steps_left = 0;
  if (!config.fixed_commands) _sample_command(env, r);
  if (env.has_bumper()) _place_bumper(env);
  robot.push_steps_left =
      config.push_interval > 0
          ? static_cast<int>(std::lround(uniform(rng, 0.5, 1.5) * config.push_interval / PhysicsWorld::CYCLE))
          : -1;
  robot.pushed_steps_left = 0;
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
  env.lying_steps_left = steps_between(rng, config.lying_min, config.lying_max);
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

  const Eigen::Vector3d v_field = env.world.trunk_velocity(robot.index);
  const std::array<sim::FootState, 2> feet = env.world.feet(robot.index);
  const Eigen::Vector3d v_torso = walk_sensors.torso_xmat.transpose() * v_field;
  std::size_t k = 0;
  for (int a = 0; a < 3; ++a) privileged[k++] = static_cast<float>(v_torso[a]);
  privileged[k++] = static_cast<float>(s.torso_pos.z());
  privileged[k++] = robot.contact_l ? 1.0F : 0.0F;
  privileged[k++] = robot.contact_r ? 1.0F : 0.0F;
  for (const sim::FootState& foot : feet) privileged[k++] = static_cast<float>(foot.position.z());
  privileged[k++] = static_cast<float>(std::sin(robot.phase[0]));
  privileged[k++] = static_cast<float>(std::cos(robot.phase[0]));
  privileged[k++] = static_cast<float>(robot.command_steps_left * PhysicsWorld::CYCLE);
  privileged[k++] = static_cast<float>(robot.step_count * PhysicsWorld::CYCLE);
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
  for (int r = 0; r < n; ++r) {
    TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
    const auto u = static_cast<std::size_t>(r);
    shown[u] = walk_phase_shown(robot.command, robot.phase);
    action_rate[u] = _apply_action(env, r, actions + (first + r) * WALK_ACTION_SIZE);
    _push(env, r);
  }
  _bump(env);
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
    robot.phase = walk_phase_advanced(robot.phase, phase_dt());
    _scan_contacts(env, r);
    robot.touch_steps_left = robot_touches_another(env, r)
                                 ? static_cast<int>(std::lround(TOUCH_MEMORY / PhysicsWorld::CYCLE))
                                 : std::max(0, robot.touch_steps_left - 1);
    _fill_info(env, r, shown[static_cast<std::size_t>(r)], action_rate[static_cast<std::size_t>(r)], info);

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
  if (robot.latency == 0) {
    _command_joints(env, r, action);
    return action_rate;
  }
  // the oldest pending action acts once the latency's count of later ones waits behind it; until then the
  // joints hold what they were last commanded
  auto& pending = robot.pending;
  if (robot.pending_count == robot.latency) {
    _command_joints(env, r, pending[0].data());
    std::rotate(pending.begin(), pending.begin() + 1, pending.begin() + robot.latency);
    --robot.pending_count;
  }
  std::copy_n(action, WALK_ACTION_SIZE, pending[static_cast<std::size_t>(robot.pending_count++)].begin());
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

void TrainEnvs::_push(TrainEnv& env, int r) const {
  TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  if (robot.pushed_steps_left > 0) --robot.pushed_steps_left;
  if (robot.push_steps_left > 0) {
    --robot.push_steps_left;
    return;
  }
  if (robot.push_steps_left < 0) return;
  const double angle = uniform(env.rng, -std::numbers::pi, std::numbers::pi);
  const double speed = uniform(env.rng, 0.0, config.push_speed);
  Eigen::Vector3d velocity = env.world.trunk_velocity(robot.index);
  velocity.x() += speed * std::cos(angle);
  velocity.y() += speed * std::sin(angle);
  env.world.set_trunk_velocity(robot.index, velocity);
  if (config.shove_force > 0.0) {
    const double force = uniform(env.rng, 0.0, config.shove_force);
    env.world.shove_trunk(robot.index, Eigen::Vector3d(force * std::cos(angle), force * std::sin(angle), 0.0),
                          std::max(1, static_cast<int>(std::lround(config.shove_seconds / PhysicsWorld::CYCLE))));
  }
  robot.push_steps_left =
      static_cast<int>(std::lround(uniform(env.rng, 0.5, 1.5) * config.push_interval / PhysicsWorld::CYCLE));
  robot.pushed_steps_left = static_cast<int>(std::lround(PUSH_MEMORY / PhysicsWorld::CYCLE));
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

void TrainEnvs::_place_bumper(TrainEnv& env) const {
  std::mt19937_64& rng = env.rng;
  const TrainRobot& robot = env.robots[0];
  const int other = env.other();
  const RobotSensors me = env.world.sensors(robot.index);
  const Eigen::Matrix3d R = me.torso_rotation();
  const Eigen::Vector2d walk = robot.command.head<2>();
  // half the time, when the command walks, the bumper stands still in the way, for the robot to walk into;
  // otherwise anywhere around, and it runs into the robot
  const bool in_the_way = walk.norm() >= 0.1 && uniform(rng, 0, 1) < 0.5;
  const double bearing = in_the_way ? std::atan2(R(1, 0), R(0, 0)) + std::atan2(walk.y(), walk.x())
                                    : uniform(rng, -std::numbers::pi, std::numbers::pi);
  const double distance = uniform(rng, 0.8, 2.0);
  const double aside = in_the_way ? uniform(rng, -0.15, 0.15) : 0.0;
  const double c = std::cos(bearing), s = std::sin(bearing);
  env.world.place_robot(other, me.torso_pos.x() + distance * c - aside * s, me.torso_pos.y() + distance * s + aside * c,
                        uniform(rng, -std::numbers::pi, std::numbers::pi));
  for (int j = 0; j < t1::JOINT_COUNT; ++j) {
    const double kp = j >= JointsList::LEFT_HIP_PITCH ? BUMPER_LEG_KP : BUMPER_KP;  // the legs follow the waist
    env.world.set_joint_command(other, j,
                                JointCommand{DEFAULT_ANGLES[static_cast<std::size_t>(j)], 0.0, kp, BUMPER_KD, 0.0});
  }
  env.bump_steps_left = in_the_way ? -1 : static_cast<int>(std::lround(uniform(rng, 0.5, 6.0) / PhysicsWorld::CYCLE));
  env.glide_steps_left = 0;
  env.robots[0].touch_steps_left = 0;
  env.set_bumper_gliding(false);
}

void TrainEnvs::_bump(TrainEnv& env) const {
  if (!env.has_bumper()) return;
  const int other = env.other();
  if (env.bump_steps_left > 0 && --env.bump_steps_left == 0) {
    const Eigen::Vector3d offset = env.world.sensors(0).torso_pos - env.world.sensors(other).torso_pos;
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
  Eigen::Vector3d velocity = env.world.trunk_velocity(other);
  velocity.head<2>() = env.bump_velocity;
  env.world.set_trunk_velocity(other, velocity);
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

void TrainEnvs::_fill_info(const TrainEnv& env, int r, const std::array<double, 2>& shown, double action_rate,
                           float* info) const {
  const TrainRobot& robot = env.robots[static_cast<std::size_t>(r)];
  std::fill_n(info, TRAIN_INFO_SIZE, 0.0F);
  const RobotSensors s = env.world.sensors(robot.index);
  const std::array<sim::FootState, 2> feet = env.world.feet(robot.index);
  const Eigen::Matrix3d R = s.torso_rotation();
  const double yaw = std::atan2(R(1, 0), R(0, 0));
  const Eigen::Vector3d v_field = env.world.trunk_velocity(robot.index);
  const Eigen::Vector3d& w_torso = s.gyro;
  const Eigen::Vector3d w_field = R * w_torso;
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  info[TrainInfo::VX] = static_cast<float>(cy * v_field.x() + sy * v_field.y());
  info[TrainInfo::VY] = static_cast<float>(-sy * v_field.x() + cy * v_field.y());
  info[TrainInfo::YAW_RATE] = static_cast<float>(w_field.z());
  info[TrainInfo::HEIGHT] = static_cast<float>(s.torso_pos.z());
  info[TrainInfo::UP_Z] = static_cast<float>(R(2, 2));
  double torque_sq = 0, speed_sq = 0, posture_sq = 0, leg_pose_sq = 0;
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    const double tau = env.world.joint_torque(robot.index, static_cast<int>(j)) / t1::JOINTS[j].force_limit;
    torque_sq += tau * tau;
    const double qd = s.joint_speed[j];
    if (is_waist_or_leg(j)) speed_sq += qd * qd;
    const double offset = s.joint_angle[j] - DEFAULT_ANGLES[j];
    if (is_posture_joint(j)) posture_sq += offset * offset;
    if (is_leg_pose_joint(j)) leg_pose_sq += offset * offset;
  }
  info[TrainInfo::TORQUE_SQ] = static_cast<float>(torque_sq);
  info[TrainInfo::ACTION_RATE_SQ] = static_cast<float>(action_rate);
  info[TrainInfo::JOINT_SPEED_SQ] = static_cast<float>(speed_sq);
  info[TrainInfo::POSTURE_SQ] = static_cast<float>(posture_sq);
  info[TrainInfo::LEG_POSE_SQ] = static_cast<float>(leg_pose_sq);

  info[TrainInfo::CONTACT_L] = robot.contact_l ? 1.0F : 0.0F;
  info[TrainInfo::CONTACT_R] = robot.contact_r ? 1.0F : 0.0F;
  info[TrainInfo::FOOT_HEIGHT_L] = static_cast<float>(feet[0].sole_height);
  info[TrainInfo::FOOT_HEIGHT_R] = static_cast<float>(feet[1].sole_height);
  // foot speeds along the floor of the feet on it
  double slip = 0;
  for (const auto& [foot, contact] : {std::pair{&feet[0], robot.contact_l}, std::pair{&feet[1], robot.contact_r}}) {
    if (contact) slip += foot->velocity.x() * foot->velocity.x() + foot->velocity.y() * foot->velocity.y();
  }
  info[TrainInfo::SLIP] = static_cast<float>(slip);
  const Eigen::Vector3d delta = feet[0].position - feet[1].position;
  info[TrainInfo::FEET_DISTANCE] = static_cast<float>(-sy * delta.x() + cy * delta.y());
  double feet_yaw_sq = 0;
  for (const sim::FootState& foot : feet) {
    const double e = wrap_pi(std::atan2(foot.rotation(1, 0), foot.rotation(0, 0)) - yaw);
    feet_yaw_sq += e * e;
  }
  info[TrainInfo::FEET_YAW_SQ] = static_cast<float>(feet_yaw_sq);
  // the gait: foot 0 (left) swings while sin phi0 > 0, foot 1 (right) while sin phi1 > 0; the phase is the
  // one the network was shown for this step, so standing (pi, pi) asks for both feet down
  const bool standing = robot.command.norm() < WALK_STANDING_COMMAND_LENGTH;
  info[TrainInfo::SWING_L] = !standing && std::sin(shown[0]) > 0 ? 1.0F : 0.0F;
  info[TrainInfo::SWING_R] = !standing && std::sin(shown[1]) > 0 ? 1.0F : 0.0F;
  info[TrainInfo::STANDING] = standing ? 1.0F : 0.0F;
  info[TrainInfo::TILT_RATE_SQ] = static_cast<float>(w_torso.x() * w_torso.x() + w_torso.y() * w_torso.y());
  info[TrainInfo::VZ_SQ] = static_cast<float>(v_field.z() * v_field.z());
  info[TrainInfo::CMD_VX] = static_cast<float>(robot.command[0]);
  info[TrainInfo::CMD_VY] = static_cast<float>(robot.command[1]);
  info[TrainInfo::CMD_WZ] = static_cast<float>(robot.command[2]);
  info[TrainInfo::POS_X] = static_cast<float>(s.torso_pos.x());
  info[TrainInfo::POS_Y] = static_cast<float>(s.torso_pos.y());
  info[TrainInfo::YAW] = static_cast<float>(yaw);
  info[TrainInfo::EPISODE_STEP] = static_cast<float>(robot.step_count);
  info[TrainInfo::TOUCHED] = robot.touch_steps_left > 0 ? 1.0F : 0.0F;
  info[TrainInfo::PUSHED] = robot.pushed_steps_left > 0 ? 1.0F : 0.0F;
}
