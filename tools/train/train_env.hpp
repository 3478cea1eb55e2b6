// Batched training environments for the walking network: each one a PhysicsWorld with one trained robot or,
// in a crowd, two to four, stepped once per 0.02 s control period, each robot observed with the walking policy's
// own observation code and one row of the batch.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "behavior/walk_observation.hpp"
#include "represetations/t1_body.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "tools/train/train_pool.hpp"

// values a critic sees besides the observation (true state the player cannot measure)
inline constexpr int TRAIN_PRIVILEGED_SIZE = 12;
// the values per step that the trainer's reward and progress figures are computed from, by name in index
// order; the trainer reads the names through the C interface
inline constexpr std::array<std::string_view, 34> TRAIN_INFO_NAMES = {"VX",
                                                                      "VY",
                                                                      "YAW_RATE",
                                                                      "HEIGHT",
                                                                      "UP_Z",
                                                                      "TORQUE_SQ",
                                                                      "ACTION_RATE_SQ",
                                                                      "JOINT_SPEED_SQ",
                                                                      "CONTACT_L",
                                                                      "CONTACT_R",
                                                                      "FOOT_HEIGHT_L",
                                                                      "FOOT_HEIGHT_R",
                                                                      "SLIP",
                                                                      "FEET_DISTANCE",
                                                                      "FALLEN",
                                                                      "TIMEOUT",
                                                                      "SWING_L",
                                                                      "SWING_R",
                                                                      "STANDING",
                                                                      "POSTURE_SQ",
                                                                      "TILT_RATE_SQ",
                                                                      "VZ_SQ",
                                                                      "CMD_VX",
                                                                      "CMD_VY",
                                                                      "CMD_WZ",
                                                                      "POS_X",
                                                                      "POS_Y",
                                                                      "YAW",
                                                                      "LEG_POSE_SQ",
                                                                      "FEET_YAW_SQ",
                                                                      "PHYSICS_FAILED",
                                                                      "EPISODE_STEP",
                                                                      "TOUCHED",
                                                                      "PUSHED"};
inline constexpr int TRAIN_INFO_SIZE = static_cast<int>(TRAIN_INFO_NAMES.size());

// the index of an info value's name; a name not in the table does not compile
consteval int train_info_index(std::string_view name) {
  for (std::size_t i = 0; i < TRAIN_INFO_NAMES.size(); ++i)
    if (TRAIN_INFO_NAMES[i] == name) return static_cast<int>(i);
  throw "not an info name";
}

// meaning of each info value
namespace TrainInfo {
inline constexpr int VX = train_info_index("VX");              // torso speed forward in the heading frame [m/s]
inline constexpr int VY = train_info_index("VY");              // torso speed to the left in the heading frame [m/s]
inline constexpr int YAW_RATE = train_info_index("YAW_RATE");  // turn rate about the vertical [rad/s]
inline constexpr int HEIGHT = train_info_index("HEIGHT");      // torso origin height [m]
inline constexpr int UP_Z = train_info_index("UP_Z");          // vertical component of the torso's z axis (1 upright)
// sum over joints of (torque / torque limit)², last physics step
inline constexpr int TORQUE_SQ = train_info_index("TORQUE_SQ");
// sum of (action - previous action)² [rad²]
inline constexpr int ACTION_RATE_SQ = train_info_index("ACTION_RATE_SQ");
// sum over waist and legs of joint speed² [rad²/s²]
inline constexpr int JOINT_SPEED_SQ = train_info_index("JOINT_SPEED_SQ");
inline constexpr int CONTACT_L = train_info_index("CONTACT_L");  // left foot touches the floor (0 or 1)
inline constexpr int CONTACT_R = train_info_index("CONTACT_R");
// lowest point of the left sole above the floor [m]
inline constexpr int FOOT_HEIGHT_L = train_info_index("FOOT_HEIGHT_L");
inline constexpr int FOOT_HEIGHT_R = train_info_index("FOOT_HEIGHT_R");
inline constexpr int SLIP = train_info_index("SLIP");  // sum over feet in contact of horizontal foot speed² [m²/s²]
// sideways distance of the feet in the heading frame [m]
inline constexpr int FEET_DISTANCE = train_info_index("FEET_DISTANCE");
inline constexpr int FALLEN = train_info_index("FALLEN");    // the episode ended by a fall (or a physics failure)
inline constexpr int TIMEOUT = train_info_index("TIMEOUT");  // the episode ended by its length
// the gait phase shown has the left foot in its swing half
inline constexpr int SWING_L = train_info_index("SWING_L");
inline constexpr int SWING_R = train_info_index("SWING_R");
// the command is a standing command (phase (pi, pi) shown)
inline constexpr int STANDING = train_info_index("STANDING");
// sum of squared offsets from the default pose of arms, waist, hip roll and yaw
inline constexpr int POSTURE_SQ = train_info_index("POSTURE_SQ");
inline constexpr int TILT_RATE_SQ = train_info_index("TILT_RATE_SQ");  // roll and pitch rate² [rad²/s²]
inline constexpr int VZ_SQ = train_info_index("VZ_SQ");                // vertical speed² [m²/s²]
inline constexpr int CMD_VX = train_info_index("CMD_VX");              // the command of this step
inline constexpr int CMD_VY = train_info_index("CMD_VY");
inline constexpr int CMD_WZ = train_info_index("CMD_WZ");
inline constexpr int POS_X = train_info_index("POS_X");  // torso origin in the field frame [m]
inline constexpr int POS_Y = train_info_index("POS_Y");
inline constexpr int YAW = train_info_index("YAW");  // heading [rad]
// sum of squared offsets of hip pitch, knee and ankles from the default pose
inline constexpr int LEG_POSE_SQ = train_info_index("LEG_POSE_SQ");
// (foot yaw - torso yaw)² summed over both feet [rad²]
inline constexpr int FEET_YAW_SQ = train_info_index("FEET_YAW_SQ");
// the world reported a failure; the episode was ended as a fall
inline constexpr int PHYSICS_FAILED = train_info_index("PHYSICS_FAILED");
inline constexpr int EPISODE_STEP = train_info_index("EPISODE_STEP");  // steps into the episode, after this one
// the bumper touches the robot or did within the last TOUCH_MEMORY seconds (0 or 1)
inline constexpr int TOUCHED = train_info_index("TOUCHED");
// a random push came within the last PUSH_MEMORY seconds (0 or 1)
inline constexpr int PUSHED = train_info_index("PUSHED");
}  // namespace TrainInfo

// the kinds of command drawn at each resample, by name in index order
inline constexpr std::array<std::string_view, 6> TRAIN_COMMAND_KINDS = {"stand", "turn",     "straight",
                                                                        "mixed", "to_point", "sideways"};
namespace CommandKind {
inline constexpr std::size_t STAND = 0;     // (0, 0, 0)
inline constexpr std::size_t TURN = 1;      // turn on the spot at 0.2 rad/s to turn_max either way
inline constexpr std::size_t STRAIGHT = 2;  // straight ahead at 0.1 m/s to forward_max
inline constexpr std::size_t MIXED = 3;     // forward -backward_max to forward_max, sideways and turn each 0 or drawn
inline constexpr std::size_t TO_POINT = 4;  // walk to a point 0.2 to 8 m away as the decision rules do
inline constexpr std::size_t SIDEWAYS = 5;  // straight to the left or right at 0.1 m/s to sideways_max
}  // namespace CommandKind

// the poses an episode starts from, by name in index order: the player meets each of them
inline constexpr std::array<std::string_view, 3> TRAIN_START_KINDS = {"default", "beam", "get_up"};
namespace StartKind {
inline constexpr std::size_t DEFAULT = 0;  // the default pose, each joint within joint_noise of it
inline constexpr std::size_t BEAM = 1;     // a beam: every joint at 0, the trunk at the beam height
inline constexpr std::size_t GET_UP = 2;   // as a get-up ends: one of get_up_states, or without them the default
                                           // pose with each joint within get_up_noise
}  // namespace StartKind

// the latencies an episode can have, by name in index order: an action acts that many control periods after
// the observation it answers
inline constexpr std::array<std::string_view, 4> TRAIN_LATENCIES = {"0", "1", "2", "3"};
inline constexpr int TRAIN_MAX_LATENCY = static_cast<int>(TRAIN_LATENCIES.size()) - 1;

// how episodes are set up
struct TrainEnvConfig {
  int episode_steps = 750;    // 15 s
  double resample_min = 4.0;  // [s] commands are resampled after a time drawn in [min, max]
  double resample_max = 8.0;
  double push_interval = 0.0;  // [s] mean time between random pushes; 0 for none
  double push_speed = 0.0;     // [m/s] largest horizontal speed change of a push
  // with each push, a shove as another robot's body gives it: a horizontal force on the trunk in the push's
  // direction, up to shove_force, held for shove_seconds (0: pushes only)
  double shove_force = 0.0;    // [N]
  double shove_seconds = 0.5;  // [s]
  // bumps (TrainEnvs::set_bumpers): in an environment with a second robot, the bumper, it stands stiff in the
  // default pose 0.8 to 2 m away. In half the episodes whose first command walks, it stands still in the way
  // the robot walks (within 0.15 m of its line), for the robot to walk into. Otherwise it stands in any
  // direction and, 0.5 to 6 s into the episode, glides on frictionless soles straight towards where the
  // trained robot then is, at bump_speed_min to bump_speed_max, and presses on 0.2 to 1 s after the two touch
  // (or stops after 6 s without touching), as a walking robot runs into another; then it stands on its soles
  // again, in the way
  double bump_speed_min = 0.3;  // [m/s]
  double bump_speed_max = 0.7;  // [m/s]
  double joint_noise = 0.05;    // [rad] spread of the starting joint angles around the default pose
  double get_up_noise = 0.2;    // [rad] the same after a get-up
  // states in which the get-up routines hand the robot to the walking network (recorded by get_up_try)
  std::vector<sim::RobotState> get_up_states;
  // weights of the starting poses (TRAIN_START_KINDS); they need not add up to 1
  std::array<double, TRAIN_START_KINDS.size()> start_mix = {1.0, 0.0, 0.0};
  double fall_height = t1::DOWN_HEIGHT;  // [m] torso origin below this ends the episode as a fall
  double fall_up_z = t1::DOWN_UP_Z;      // torso z axis's vertical component below this ends it as a fall
  bool fixed_commands = false;           // keep the commands given by set_commands, never resample
  // weights of the kinds of command (TRAIN_COMMAND_KINDS) at each resample; they need not add up to 1
  std::array<double, TRAIN_COMMAND_KINDS.size()> command_mix = {0.08, 0.08, 0.12, 0.17, 0.55, 0.0};
  // the largest speeds the commands ask for (but the walk to a point, which asks what the decision rules ask)
  double forward_max = 0.6;   // [m/s]
  double backward_max = 0.3;  // [m/s]
  double sideways_max = 0.3;  // [m/s]
  double turn_max = 0.5;      // [rad/s]
  // training-only multiplier S of the joint law (PhysicsWorld::gain_scale):
  // torque = S · (kp·(target − angle) + kd·(target speed − speed)) with the walking gains; 1 is the real law
  double gain_scale = 1.0;
  // weights of the latencies (TRAIN_LATENCIES), one drawn for each episode: the joint targets of the action
  // answering the observation of control period k act from period k + L, the joints holding the earlier
  // targets until then, as the server holds a joint's last command (at the start of an episode: the
  // default pose); they need not add up to 1
  std::array<double, TRAIN_LATENCIES.size()> latency_mix = {1.0, 0.0, 0.0, 0.0};
  // crowds (TrainEnvs::set_crowds): at each command draw of a robot in a crowd, this share of the draws bring
  // it to the others (TOGETHER_KINDS); the rest are drawn by command_mix
  double together_share = 0.7;
  double crowd_radius = 2.5;  // [m] a crowd robot starts (again) within this of its world's meeting point
  // a robot of the crowd that is not trained lies in the way (on its back, front or a side, limp), in this share
  // of the crowd worlds, laid down again every lying_min to lying_max seconds near the meeting point
  double lying_share = 0.0;
  double lying_min = 3.0;  // [s]
  double lying_max = 10.0;
};

// the kinds of command of a crowd that bring its robots together, by name in index order
inline constexpr std::array<std::string_view, 3> TOGETHER_KINDS = {"converge", "cross", "shoulder"};
namespace TogetherKind {
inline constexpr std::size_t CONVERGE = 0;  // walk to the world's meeting point, as players converge on a ball
inline constexpr std::size_t CROSS = 1;     // walk through the meeting point to the far side: paths cross
// walk in the world's marching direction to a place beside the others, 0.5 m apart: shoulder to shoulder
inline constexpr std::size_t SHOULDER = 2;
}  // namespace TogetherKind

// the sizes of a world, in trained robots, of the crowd mix (TrainEnvs::set_crowds), by name in index order
inline constexpr std::array<std::string_view, 4> TRAIN_CROWD_SIZES = {"1", "2", "3", "4"};
// the crowd mix of environments as they are built: every robot alone
inline constexpr std::array<double, TRAIN_CROWD_SIZES.size()> TRAIN_ALONE = {1.0, 0.0, 0.0, 0.0};

// one trained robot of an environment: its index in the world, its episode, command, gait phase, latency and
// previous action
struct TrainRobot {
  int index = 0;  // in the world
  Eigen::Vector3d command = Eigen::Vector3d::Zero();
  // when walking to a point as the decision rules do: the point [m] and the heading to face there [rad];
  // the command is then made again every step from the robot's pose
  std::optional<Eigen::Vector3d> target;
  int command_steps_left = 0;
  int push_steps_left = 0;
  int pushed_steps_left = 0;  // control periods the last push is still remembered (PUSHED)
  int touch_steps_left = 0;   // control periods the last touch of another robot is still remembered (TOUCHED)
  std::array<double, 2> phase{0.0, 0.0};
  // the network's last action (the observation shows it, whether or not it acts yet)
  std::array<float, WALK_ACTION_SIZE> last_action{};
  // the episode's latency [control periods] and the actions sent but not acting yet, oldest first
  int latency = 0;
  std::array<std::array<float, WALK_ACTION_SIZE>, TRAIN_MAX_LATENCY> pending{};
  int pending_count = 0;
  // torso position one cycle before the current state (at reset: the current one), for the velocity
  Eigen::Vector3d previous_torso_pos = Eigen::Vector3d::Zero();
  int step_count = 0;
  // the feet touch the floor in the current state
  bool contact_l = false, contact_r = false;
};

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
  // the bumper's soles frictionless on the floor, or as every robot's
  void set_bumper_gliding(bool gliding);

  sim::PhysicsWorld world;
  std::mt19937_64 rng;
  // the latencies are drawn from a random stream of their own, so that the rest of an episode is drawn alike
  // whatever the latency
  std::mt19937_64 latency_rng;
  std::vector<TrainRobot> robots;
  bool bumper = false;
  bool lying = false;
  int bump_steps_left = -1;  // control periods until the bumper sets off; -1 when it is not to
  int glide_steps_left = 0;  // control periods the bumper still glides; 0 when it does not
  bool pressing = false;     // the gliding bumper has touched the trained robot
  Eigen::Vector2d bump_velocity = Eigen::Vector2d::Zero();  // [m/s] the bumper's speed and way
  // a crowd's meeting point [m] and marching direction [rad], drawn again every scene_steps_left periods
  Eigen::Vector2d meeting_point = Eigen::Vector2d::Zero();
  double march = 0.0;
  int scene_steps_left = 0;
  int lying_steps_left = 0;  // control periods until the lying robot is laid down again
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

  // the observation of row i as the walking policy builds it, for its current state
  void observe(int i, std::span<float, WALK_OBS_SIZE> obs, std::span<float, TRAIN_PRIVILEGED_SIZE> privileged) const;

  // whether env's trained robot r touches another robot
  static bool robot_touches_another(const TrainEnv& env, int r);
  // whether env's two robots touch (false without a bumper)
  static bool robots_touch(const TrainEnv& env);

  // the gait phase step per control period [rad], as the walking policy's
  static double phase_dt();
  // the command that walks env's trained robot r to its target (set): the decision rules' walk_to_point
  static Eigen::Vector3d command_to_target(const TrainEnv& env, int r = 0);

 private:
  void _reset_robot(TrainEnv& env, int r);
  void _sample_command(TrainEnv& env, int r);
  // a command that brings crowd robot r to the others (TOGETHER_KINDS)
  void _sample_together(TrainEnv& env, int r);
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
  // a random push of the torso when one is due, with its shove; and the shove's end when it is over
  void _push(TrainEnv& env, int r) const;
  // the bumper stood up somewhere around the trained robot, its bump drawn
  void _place_bumper(TrainEnv& env) const;
  // the bumper set off towards the trained robot when its time has come, and kept gliding until they touch
  void _bump(TrainEnv& env) const;
  // the environments of the rows anew: one per group of the sizes given in row order, seeded by their first row
  void _build(const std::vector<int>& sizes, const std::vector<bool>& lying);

  // which feet of robot r touch the floor, into its contact_l / contact_r
  static void _scan_contacts(TrainEnv& env, int r);
  // the info values of robot r's state after a step, all but how the episode ended
  void _fill_info(const TrainEnv& env, int r, const std::array<double, 2>& shown, double action_rate,
                  float* info) const;
  // work(e) for every environment e, on the worker threads
  void _run_parallel(const std::function<void(int)>& work);

  std::uint64_t _seed = 0;
  int _first = 0;                          // the batch index of row 0
  std::vector<std::pair<int, int>> _rows;  // environment and trained robot of each row
  std::vector<int> _first_row;             // the first row of each environment
  std::unique_ptr<TrainPool> _pool;
};
