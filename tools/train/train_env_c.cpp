// C interface of the training environments, for the trainer (ctypes). Every call returns 0 on success and
// -1 on a failure, whose text t1env_last_error then gives; nothing is thrown across the interface.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "represetations/fall_rule.hpp"
#include "represetations/t1_body.hpp"
#include "tools/train/train_env.hpp"
#include "tools/train/train_mirror.hpp"

namespace {

thread_local std::string last_error;

template <typename F>
int guarded(F&& f) {
  try {
    f();
    return 0;
  } catch (const std::exception& e) {
    last_error = e.what();
    return -1;
  }
}

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& names) {
  std::string text;
  for (const std::string_view name : names) {
    if (!text.empty()) text.push_back(',');
    text.append(name);
  }
  return text;
}

// the weights of kinds of something (names, in that order) from weights, checked
template <std::size_t N>
std::array<double, N> checked_weights(const double* weights, const std::array<std::string_view, N>& names) {
  std::array<double, N> mix{};
  double total = 0;
  for (std::size_t k = 0; k < N; ++k) {
    mix[k] = weights[k];
    if (!(mix[k] >= 0.0) || !std::isfinite(mix[k]))
      throw std::invalid_argument("weight of '" + std::string(names[k]) + "' is " + std::to_string(mix[k]) +
                                  ", should be a finite number of 0 or more");
    total += mix[k];
  }
  if (!(total > 0.0)) throw std::invalid_argument("weights add up to 0, should be above 0");
  return mix;
}

TrainEnvs* envs_of(void* handle) { return static_cast<TrainEnvs*>(handle); }

// a training run's defaults: the environments' with random pushes of up to 0.2 m/s about every 8 s, and the
// latencies of the real server's default loop (each reply acting one period late in most episodes, at once or
// two periods late in some)
TrainEnvConfig training_run_defaults() {
  TrainEnvConfig c;
  c.push_interval = 8.0;
  c.push_speed = 0.2;
  c.latency_mix = {0.1, 0.7, 0.2, 0.0};
  return c;
}

// the settings of c that the trainer takes defaults from, as t1env_defaults gives them
std::string defaults_text(const TrainEnvConfig& c) {
  std::string text;
  const auto add = [&text](std::string_view name, std::span<const double> values) {
    if (!text.empty()) text.push_back(',');
    text.append(name).push_back('=');
    for (std::size_t k = 0; k < values.size(); ++k) {
      std::array<char, 32> digits{};
      const auto end = std::to_chars(digits.begin(), digits.end(), values[k]).ptr;
      if (k > 0) text.push_back(' ');
      text.append(digits.begin(), end);
    }
  };
  const auto one = [&add](std::string_view name, double value) { add(name, std::span<const double>(&value, 1)); };
  one("episode_steps", c.episode_steps);
  one("resample_min", c.resample_min);
  one("resample_max", c.resample_max);
  one("push_interval", c.push_interval);
  one("push_speed", c.push_speed);
  one("shove_force", c.shove_force);
  one("shove_seconds", c.shove_seconds);
  add("bump_speed", std::array{c.bump_speed_min, c.bump_speed_max});
  one("joint_noise", c.joint_noise);
  one("get_up_noise", c.get_up_noise);
  add("start_mix", c.start_mix);
  add("command_mix", c.command_mix);
  add("command_ranges", std::array{c.forward_max, c.backward_max, c.sideways_max, c.turn_max});
  one("gain_scale", c.gain_scale);
  add("latency_mix", c.latency_mix);
  add("crowd_mix", TRAIN_ALONE);
  one("together_share", c.together_share);
  one("lying_share", c.lying_share);
  return text;
}

}  // namespace

extern "C" {

const char* t1env_last_error() { return last_error.c_str(); }

// sizes of one environment's observation, privileged values and info
void t1env_sizes(int* obs, int* privileged, int* info, int* action) {
  *obs = WALK_OBS_SIZE;
  *privileged = TRAIN_PRIVILEGED_SIZE;
  *info = TRAIN_INFO_SIZE;
  *action = WALK_ACTION_SIZE;
}

// the numbers of one robot state of t1env_set_get_up_states
int t1env_state_size() { return static_cast<int>(sim::RobotState::SIZE); }

// the names of the info values in index order, of the command kinds of t1env_set_command_mix and of the
// starting poses of t1env_set_start_mix, the crowd sizes of t1env_set_crowds and the latencies of
// t1env_set_latency_mix, comma-separated
const char* t1env_info_names() {
  static const std::string names = joined(TRAIN_INFO_NAMES);
  return names.c_str();
}
const char* t1env_command_kinds() {
  static const std::string names = joined(TRAIN_COMMAND_KINDS);
  return names.c_str();
}
const char* t1env_start_kinds() {
  static const std::string names = joined(TRAIN_START_KINDS);
  return names.c_str();
}
const char* t1env_crowd_sizes() {
  static const std::string names = joined(TRAIN_CROWD_SIZES);
  return names.c_str();
}
const char* t1env_latencies() {
  static const std::string names = joined(TRAIN_LATENCIES);
  return names.c_str();
}

// the torso heights of the T1 facts that tell lying from standing, as NAME=VALUE, comma-separated [m]
const char* t1env_body_heights() {
  static const std::string heights = [] {
    const std::array<std::pair<std::string_view, double>, 7> table = {{{"FALLEN_HEIGHT", t1::FALLEN_HEIGHT},
                                                                       {"DOWN_HEIGHT", t1::DOWN_HEIGHT},
                                                                       {"DOWN_UP_Z", t1::DOWN_UP_Z},
                                                                       {"HANDED_OVER_HEIGHT", t1::HANDED_OVER_HEIGHT},
                                                                       {"STOOD_HEIGHT", t1::STOOD_HEIGHT},
                                                                       {"UP_HEIGHT", t1::UP_HEIGHT},
                                                                       {"STANDING_HEIGHT", t1::STANDING_HEIGHT}}};
    std::string text;
    for (const auto& [name, value] : table) {
      std::array<char, 32> digits{};
      const auto end = std::to_chars(digits.begin(), digits.end(), value).ptr;
      if (!text.empty()) text.push_back(',');
      text.append(name).append("=").append(digits.begin(), end);
    }
    return text;
  }();
  return heights.c_str();
}

// how long the torso must stay above STOOD_HEIGHT for a robot to have stood again [s]
double t1env_stood_time() { return t1::STOOD_TIME; }

// t1::FallRule over one robot's n frames at `times` [s, not decreasing] with torso heights `heights` [m]: down[k]
// is 1 when the robot is down after frame k, tall_since[k] since when [s] its torso has been above STOOD_HEIGHT
// (NaN when it is not)
int t1env_fall_rule(const double* times, const double* heights, int n, std::uint8_t* down, double* tall_since) {
  return guarded([&] {
    if (n < 0) throw std::invalid_argument("fall_rule: negative frame count " + std::to_string(n));
    if (n > 0 && (times == nullptr || heights == nullptr || down == nullptr || tall_since == nullptr))
      throw std::invalid_argument("fall_rule: a null array");
    t1::FallRule rule;
    for (int k = 0; k < n; ++k) {
      if (!std::isfinite(times[k]) || !std::isfinite(heights[k]))
        throw std::invalid_argument("fall_rule: frame " + std::to_string(k) +
                                    " has a time or height that is not finite");
      if (k > 0 && times[k] < times[k - 1])
        throw std::invalid_argument("fall_rule: frame " + std::to_string(k) + " is earlier than the one before");
      down[k] = rule.update(times[k], heights[k]) ? 1 : 0;
      tall_since[k] = rule.tall_since().value_or(std::nan(""));
    }
  });
}

// the environments' defaults (a TrainEnvConfig as it is built; training 0) or a training run's (training 1: the
// same with training_run_defaults' pushes and latencies), as NAME=VALUE,... with the values of an array
// space-separated; the kinds of the mixes are in the order of their names' calls
const char* t1env_defaults(int training) {
  static const std::string environments = defaults_text(TrainEnvConfig{});
  static const std::string runs = defaults_text(training_run_defaults());
  return training ? runs.c_str() : environments.c_str();
}

// the left-right mirror of the observation (obs_index, obs_sign: WALK_OBS_SIZE each) and of the action
// (action_index, action_sign: WALK_ACTION_SIZE each): value k of a mirrored one is sign[k] × value index[k]
void t1env_mirror(int* obs_index, float* obs_sign, int* action_index, float* action_sign) {
  const MirrorMap<WALK_OBS_SIZE> obs = observation_mirror();
  const MirrorMap<WALK_ACTION_SIZE> action = joint_mirror();
  std::copy(obs.index.begin(), obs.index.end(), obs_index);
  std::copy(obs.sign.begin(), obs.sign.end(), obs_sign);
  std::copy(action.index.begin(), action.index.end(), action_index);
  std::copy(action.sign.begin(), action.sign.end(), action_sign);
}

// the control period [s]: one step of the environments
double t1env_control_period() { return sim::PhysicsWorld::CYCLE; }

// environments first to first + count - 1 of a batch seeded with seed, on threads worker threads; null on failure
void* t1env_create(int count, int threads, std::uint64_t seed, int first) {
  void* handle = nullptr;
  guarded([&] { handle = new TrainEnvs(count, threads, seed, first); });
  return handle;
}

void t1env_destroy(void* handle) { delete envs_of(handle); }

// episode set-up; see TrainEnvConfig
int t1env_configure(void* handle, int episode_steps, double resample_min, double resample_max, double push_interval,
                    double push_speed, double joint_noise, int fixed_commands) {
  return guarded([&] {
    TrainEnvConfig& c = envs_of(handle)->config;
    c.episode_steps = episode_steps;
    c.resample_min = resample_min;
    c.resample_max = resample_max;
    c.push_interval = push_interval;
    c.push_speed = push_speed;
    c.joint_noise = joint_noise;
    c.fixed_commands = fixed_commands != 0;
  });
}

// the training-only gain multiplier S of the joint law (TrainEnvConfig::gain_scale); applies from the next step
int t1env_set_gain_scale(void* handle, double scale) {
  return guarded([&] {
    if (!(scale > 0.0) || !std::isfinite(scale))
      throw std::invalid_argument("gain scale " + std::to_string(scale) + ", should be a finite number above 0");
    envs_of(handle)->config.gain_scale = scale;
  });
}

// the states a get-up start draws from: count states of t1env_state_size() numbers each (none: the default pose
// with noise); a state that is not one (sim::RobotState::from_flat) fails
int t1env_set_get_up_states(void* handle, const double* numbers, int count) {
  return guarded([&] {
    if (count < 0 || (count > 0 && !numbers))
      throw std::invalid_argument("get-up states: a negative count or no numbers");
    std::vector<sim::RobotState> states;
    for (int k = 0; k < count; ++k) {
      const std::span<const double, sim::RobotState::SIZE> one(numbers + std::size_t(k) * sim::RobotState::SIZE,
                                                               sim::RobotState::SIZE);
      try {
        states.push_back(sim::RobotState::from_flat(one));
      } catch (const std::exception& e) {
        throw std::invalid_argument("get-up state " + std::to_string(k) + ": " + e.what());
      }
    }
    envs_of(handle)->config.get_up_states = std::move(states);
  });
}

// a shove of up to force_max [N] on the trunk for seconds with each push (TrainEnvConfig::shove_force); 0: none
int t1env_set_shoves(void* handle, double force_max, double seconds) {
  return guarded([&] {
    if (!(force_max >= 0.0) || !std::isfinite(force_max) || !(seconds > 0.0) || !std::isfinite(seconds))
      throw std::invalid_argument("shoves of " + std::to_string(force_max) + " N for " + std::to_string(seconds) +
                                  " s, should be finite, at least 0 N and longer than 0 s");
    envs_of(handle)->config.shove_force = force_max;
    envs_of(handle)->config.shove_seconds = seconds;
  });
}

// a bumper in the given share (0 to 1) of the environments, set moving at speed_min to speed_max [m/s]
// (TrainEnvs::set_bumpers); the worlds are built anew, so call it before reset
int t1env_set_bumpers(void* handle, double share, double speed_min, double speed_max) {
  return guarded([&] {
    if (!(speed_min >= 0.0) || !(speed_max >= speed_min) || !std::isfinite(speed_max))
      throw std::invalid_argument("bumps at " + std::to_string(speed_min) + " to " + std::to_string(speed_max) +
                                  " m/s, should be finite, at least 0 and the first no more than the second");
    TrainEnvs& envs = *envs_of(handle);
    envs.config.bump_speed_min = speed_min;
    envs.config.bump_speed_max = speed_max;
    envs.set_bumpers(share);
  });
}

// the rows grouped into worlds of 1 to 4 trained robots by shares of the rows in each size (t1env_crowd_sizes,
// in that order; TrainEnvs::set_crowds); in a crowd, together_share of the command draws bring the robots
// together, and lying_share of the crowds hold a robot lying in the way; the worlds are built anew, so call it
// before t1env_set_bumpers and reset
int t1env_set_crowds(void* handle, const double* shares, double together_share, double lying_share) {
  return guarded([&] {
    for (const double v : {together_share, lying_share})
      if (!(v >= 0.0 && v <= 1.0))
        throw std::invalid_argument("crowd share " + std::to_string(v) + ", should be a share from 0 to 1");
    TrainEnvs& envs = *envs_of(handle);
    envs.config.together_share = together_share;
    envs.config.lying_share = lying_share;
    envs.set_crowds(checked_weights(shares, TRAIN_CROWD_SIZES));
  });
}

// the lying robots of the crowds get up by the player's keyframe routines, read from the keyframe files of the
// neutral pose, the get-up from the front and from the back (TrainEnvs::set_lying_get_up), and are laid down again
// every every_min to every_max seconds; for the worlds as t1env_set_crowds built them, so call it after it
int t1env_set_lying_get_up(void* handle, const char* neutral, const char* front, const char* back, double every_min,
                           double every_max) {
  return guarded([&] {
    if (!(every_min > 0.0) || !(every_max >= every_min) || !std::isfinite(every_max))
      throw std::invalid_argument("lying robots laid down every " + std::to_string(every_min) + " to " +
                                  std::to_string(every_max) +
                                  " s, should be finite, above 0 and the first no more "
                                  "than the second");
    for (const char* file : {neutral, front, back})
      if (file == nullptr) throw std::invalid_argument("a keyframe file of the get-up is missing (null)");
    TrainEnvs& envs = *envs_of(handle);
    envs.set_lying_get_up(DataFiles{{}, neutral, front, back});
    envs.config.lying_min = every_min;
    envs.config.lying_max = every_max;
  });
}

// the weights of the command kinds (t1env_command_kinds, in that order) drawn at each resample
int t1env_set_command_mix(void* handle, const double* weights) {
  return guarded([&] { envs_of(handle)->config.command_mix = checked_weights(weights, TRAIN_COMMAND_KINDS); });
}

// the weights of the starting poses (t1env_start_kinds, in that order), and the joint spread after a get-up [rad]
int t1env_set_start_mix(void* handle, const double* weights, double get_up_noise) {
  return guarded([&] {
    if (!(get_up_noise >= 0.0) || !std::isfinite(get_up_noise))
      throw std::invalid_argument("get-up noise " + std::to_string(get_up_noise) + ", should be 0 or more");
    envs_of(handle)->config.start_mix = checked_weights(weights, TRAIN_START_KINDS);
    envs_of(handle)->config.get_up_noise = get_up_noise;
  });
}

// the weights of the latencies (t1env_latencies, in that order), one drawn for each episode
int t1env_set_latency_mix(void* handle, const double* weights) {
  return guarded([&] { envs_of(handle)->config.latency_mix = checked_weights(weights, TRAIN_LATENCIES); });
}

// the largest speeds of the drawn commands: forward, backward, sideways [m/s] and turn [rad/s]
int t1env_set_command_ranges(void* handle, double forward, double backward, double sideways, double turn) {
  return guarded([&] {
    for (const double v : {forward, backward, sideways, turn})
      if (!(v >= 0.0) || !std::isfinite(v))
        throw std::invalid_argument("command range " + std::to_string(v) + ", should be a finite number of 0 or more");
    if (!(forward >= 0.1) || !(turn >= 0.2))
      throw std::invalid_argument("command ranges: forward " + std::to_string(forward) + " m/s and turn " +
                                  std::to_string(turn) + " rad/s, should be at least 0.1 and 0.2");
    TrainEnvConfig& c = envs_of(handle)->config;
    c.forward_max = forward;
    c.backward_max = backward;
    c.sideways_max = sideways;
    c.turn_max = turn;
  });
}

int t1env_set_commands(void* handle, const float* commands) {
  return guarded([&] { envs_of(handle)->set_commands(commands); });
}

// the observations of the current states (after set_commands, with the new commands)
int t1env_observe(void* handle, float* obs, float* privileged) {
  return guarded([&] {
    TrainEnvs& envs = *envs_of(handle);
    for (int i = 0; i < envs.count(); ++i) {
      envs.observe(
          i, std::span<float, WALK_OBS_SIZE>(obs + i * WALK_OBS_SIZE, WALK_OBS_SIZE),
          std::span<float, TRAIN_PRIVILEGED_SIZE>(privileged + i * TRAIN_PRIVILEGED_SIZE, TRAIN_PRIVILEGED_SIZE));
    }
  });
}

int t1env_reset(void* handle, float* obs, float* privileged) {
  return guarded([&] { envs_of(handle)->reset(obs, privileged); });
}

int t1env_step(void* handle, const float* actions, float* obs, float* privileged, float* info, float* terminal_obs,
               float* terminal_privileged, std::uint8_t* done, std::uint8_t* truncated) {
  return guarded([&] {
    envs_of(handle)->step(actions, obs, privileged, info, terminal_obs, terminal_privileged, done, truncated);
  });
}

}  // extern "C"
