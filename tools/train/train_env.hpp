// Batched training environments for the walking network: each one a PhysicsWorld with one robot, stepped
// once per 0.02 s control period, observed with the walking policy's own observation code.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include <Eigen/Core>

#include "behavior/walk_observation.hpp"
#include "sim/physics/physics_world.hpp"

// values a critic sees besides the observation (true state the player cannot measure)
inline constexpr int TRAIN_PRIVILEGED_SIZE = 12;
// values per step that the trainer's reward and progress figures are computed from
inline constexpr int TRAIN_INFO_SIZE = 32;

// meaning of each info value, by index
namespace TrainInfo {
inline constexpr int VX = 0;             // torso speed forward in the heading frame [m/s]
inline constexpr int VY = 1;             // torso speed to the left in the heading frame [m/s]
inline constexpr int YAW_RATE = 2;       // turn rate about the vertical [rad/s]
inline constexpr int HEIGHT = 3;         // torso origin height [m]
inline constexpr int UP_Z = 4;           // vertical component of the torso's z axis (1 upright)
inline constexpr int TORQUE_SQ = 5;      // sum over joints of (torque / torque limit)², last physics step
inline constexpr int ACTION_RATE_SQ = 6; // sum of (action - previous action)² [rad²]
inline constexpr int JOINT_SPEED_SQ = 7; // sum over waist and legs of joint speed² [rad²/s²]
inline constexpr int CONTACT_L = 8;      // left foot touches the floor (0 or 1)
inline constexpr int CONTACT_R = 9;
inline constexpr int FOOT_HEIGHT_L = 10; // lowest point of the left sole above the floor [m]
inline constexpr int FOOT_HEIGHT_R = 11;
inline constexpr int SLIP = 12;          // sum over feet in contact of horizontal foot speed² [m²/s²]
inline constexpr int FEET_DISTANCE = 13; // sideways distance of the feet in the heading frame [m]
inline constexpr int FALLEN = 14;        // the episode ended by a fall (or a physics failure)
inline constexpr int TIMEOUT = 15;       // the episode ended by its length
inline constexpr int SWING_L = 16;       // the gait phase shown has the left foot in its swing half
inline constexpr int SWING_R = 17;
inline constexpr int STANDING = 18;      // the command is a standing command (phase (pi, pi) shown)
inline constexpr int POSTURE_SQ = 19;    // sum of squared offsets from the default pose of arms, waist, hip roll and yaw
inline constexpr int TILT_RATE_SQ = 20;  // roll and pitch rate² [rad²/s²]
inline constexpr int VZ_SQ = 21;         // vertical speed² [m²/s²]
inline constexpr int CMD_VX = 22;        // the command of this step
inline constexpr int CMD_VY = 23;
inline constexpr int CMD_WZ = 24;
inline constexpr int POS_X = 25;         // torso origin in the field frame [m]
inline constexpr int POS_Y = 26;
inline constexpr int YAW = 27;           // heading [rad]
inline constexpr int LEG_POSE_SQ = 28;   // sum of squared offsets of hip pitch, knee and ankles from the default pose
inline constexpr int FEET_YAW_SQ = 29;   // (foot yaw - torso yaw)² summed over both feet [rad²]
inline constexpr int PHYSICS_FAILED = 30;// the world reported a failure; the episode was ended as a fall
inline constexpr int EPISODE_STEP = 31;  // steps into the episode, after this one
}  // namespace TrainInfo

// how episodes are set up
struct TrainEnvConfig {
  int episode_steps = 750;          // 15 s
  double resample_min = 4.0;        // [s] commands are resampled after a time drawn in [min, max]
  double resample_max = 8.0;
  double push_interval = 0.0;       // [s] mean time between random pushes; 0 for none
  double push_speed = 0.0;          // [m/s] largest horizontal speed change of a push
  double joint_noise = 0.05;        // [rad] spread of the starting joint angles around the default pose
  double fall_height = 0.45;        // [m] torso origin below this ends the episode as a fall
  double fall_up_z = 0.5;           // torso z axis's vertical component below this ends it as a fall
  bool fixed_commands = false;      // keep the commands given by set_commands, never resample
  // training-only multiplier S of the joint law (PhysicsWorld::gain_scale): torque = S · (kp·(target − angle)
  // + kd·(target speed − speed)) + torque with the angles in radians and the walking gains; 1 is the real
  // server's law, 180/pi (the default) as stiff as the former reading of the gains per degree
  double gain_scale = 180.0 / std::numbers::pi;
};

// one environment: a world with one robot, its command, gait phase and previous action
struct TrainEnv {
  explicit TrainEnv(std::uint64_t seed);

  sim::PhysicsWorld world;
  std::mt19937_64 rng;
  Eigen::Vector3d command = Eigen::Vector3d::Zero();
  // when walking to a point as the decision rules do: the point [m] and the heading to face there [rad];
  // the command is then made again every step from the robot's pose
  std::optional<Eigen::Vector3d> target;
  int command_steps_left = 0;
  int push_steps_left = 0;
  std::array<double, 2> phase{0.0, 0.0};
  std::array<float, WALK_ACTION_SIZE> last_action{};
  // torso position one cycle before the current state (at reset: the current one), for the velocity
  Eigen::Vector3d previous_torso_pos = Eigen::Vector3d::Zero();
  int step_count = 0;
  int left_foot_body = -1, right_foot_body = -1;
  int left_foot_geom = -1, right_foot_geom = -1;
};

class TrainEnvs {
 public:
  // count environments, stepped by threads worker threads; environment i is seeded from seed and i
  TrainEnvs(int count, int threads, std::uint64_t seed);
  ~TrainEnvs();
  TrainEnvs(const TrainEnvs&) = delete;
  TrainEnvs& operator=(const TrainEnvs&) = delete;

  TrainEnvConfig config;
  std::vector<std::unique_ptr<TrainEnv>> envs;

  int count() const { return static_cast<int>(envs.size()); }
  // new episodes everywhere; writes obs [count × 85] and privileged [count × TRAIN_PRIVILEGED_SIZE]
  void reset(float* obs, float* privileged);
  // fixed commands [count × 3] for every environment (and, with config.fixed_commands, kept for good)
  void set_commands(const float* commands);
  // one control period with actions [count × 23] (offsets from the default pose [rad]); writes the next
  // observation, privileged values and info [count × TRAIN_INFO_SIZE]; an environment whose episode ended
  // starts a new one, writes the last observation of the old one into terminal_obs / terminal_privileged
  // and sets done (and truncated when it ended by its length)
  void step(const float* actions, float* obs, float* privileged, float* info, float* terminal_obs,
            float* terminal_privileged, std::uint8_t* done, std::uint8_t* truncated);

  // the observation of environment i as the walking policy builds it, for its current state
  void observe(int i, std::span<float, WALK_OBS_SIZE> obs, std::span<float, TRAIN_PRIVILEGED_SIZE> privileged) const;

  // the gait phase step per control period [rad], as the walking policy's
  static double phase_dt();
  // the command that walks env's robot to env.target (set), as the decision rules' walk to a point makes it
  static Eigen::Vector3d command_to_target(const TrainEnv& env);

 private:
  void _reset_env(TrainEnv& env);
  void _sample_command(TrainEnv& env);

  void _step_env(int i, const float* actions, float* obs, float* privileged, float* info, float* terminal_obs,
                 float* terminal_privileged, std::uint8_t* done, std::uint8_t* truncated);
  void _run_parallel(const std::function<void(int)>& work);
  void _worker(int t);

  int _worker_count = 1;
  std::vector<std::thread> _threads;
  std::mutex _mutex;
  std::condition_variable _start;
  std::condition_variable _finished;
  const std::function<void(int)>* _work = nullptr;
  std::uint64_t _generation = 0;
  int _busy = 0;
  bool _stop = false;
};
