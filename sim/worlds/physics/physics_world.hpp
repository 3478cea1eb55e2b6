// MuJoCo physics world of the stand-in server: N robots of our own T1 model, a ball, floor and goals.
//
// Units: SI and radians throughout. The joint law of each joint, evaluated explicitly at every physics step
// by its three actuators (position, velocity, motor) from the command it holds:
//   torque = clamp(S × (kp × (target_position - q) + kd × (target_velocity - q')) + torque, ±force limit)
// with q [rad] and q' [rad/s] the joint's state at the step's start and S = gain_scale (1 but in training).
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "represetations/t1_body.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/worlds/physics/robot_io.hpp"
#include "sim/worlds/physics/scene.hpp"

struct mjModel_;
struct mjData_;
struct mjThreadPool_;

namespace sim {

// frees a MuJoCo model
struct MujocoModelDeleter {
  void operator()(mjModel_* model) const;
};
// frees a MuJoCo data block
struct MujocoDataDeleter {
  void operator()(mjData_* data) const;
};

// how a robot is placed by PhysicsWorld::place_robot
enum class Posture { UPRIGHT, ON_BACK, ON_FRONT, ON_LEFT_SIDE, ON_RIGHT_SIDE };

// the word for a lying posture in options and logs ("back", "front", "left", "right"; "upright")
const char* posture_word(Posture posture);

// the command each joint holds before its first one: MuJoCo's default actuator gains kp = kd = 1 towards 0
inline constexpr JointCommand DEFAULT_JOINT_COMMAND{0.0, 0.0, 1.0, 1.0, 0.0};

// a robot's motion state with its place and heading taken out, as a get-up leaves it: what the physics needs to
// go on from it at any place and heading; flat() and from_flat() give it as SIZE numbers in this order
struct RobotState {
  static constexpr std::size_t SIZE = 11 + 2 * JOINT_COUNT;
  double height = 0;                                   // [m] trunk origin above the floor
  Eigen::Vector4d tilt{1, 0, 0, 0};                    // trunk orientation (w, x, y, z) with its heading turned out
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();  // [m/s] of the trunk origin, in the heading frame
  Eigen::Vector3d angular_velocity = Eigen::Vector3d::Zero();  // [rad/s] in the trunk frame
  std::array<double, JOINT_COUNT> joint_angle{};               // [rad] joint order
  std::array<double, JOINT_COUNT> joint_speed{};               // [rad/s]

  std::array<double, SIZE> flat() const;
  // throws PhysicsFailure for a number that is not finite, a height outside (0, 2) m or a tilt that is not a unit
  // quaternion
  static RobotState from_flat(std::span<const double, SIZE> numbers);
};

// one robot of the world: its name in the scene, its held commands and where its state lies in MuJoCo
struct PhysicsRobot {
  RobotName name;
  std::array<JointCommand, JOINT_COUNT> commands{};  // DEFAULT_JOINT_COMMAND each at first
  int trunk_body = -1;                               // MuJoCo body id
  int head_body = -1;                                // MuJoCo body id of the head pitch link
  int left_foot_body = -1, right_foot_body = -1;     // MuJoCo body ids
  int camera_site = -1;                              // MuJoCo site id
  int root_qpos = -1;                                // address of the free joint in qpos (x y z w x y z)
  int root_dof = -1;                                 // address of the free joint in qvel (v, omega)
  int first_actuator = -1;                           // joint j's actuators: first + 3 j + 0, 1, 2
  int acc_address = -1;                              // the accelerometer's 3 numbers in sensordata
  std::array<int, JOINT_COUNT> joint_qpos{};         // address of each hinge in qpos, joint order
  std::array<int, JOINT_COUNT> joint_dof{};          // address of each hinge in qvel, joint order
  int left_sole_geom = -1, right_sole_geom = -1;     // MuJoCo geom ids of the feet's collision boxes
  bool parked = false;                               // out of play (PhysicsWorld::park)
  int shove_cycles = 0;                              // cycles the force of PhysicsWorld::shove_trunk still acts
};

// one foot of a robot after the last physics step or placement
struct FootState {
  bool touching = false;   // its sole has a contact with anything (the floor, a robot, the ball)
  double sole_height = 0;  // [m] lowest point of the sole above the floor
  Eigen::Vector3d position = Eigen::Vector3d::Zero();      // [m] the foot body's origin
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();  // the foot body's axes in the field frame
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();      // [m/s] of the foot body's origin, in the field frame
};

// stops and frees a MuJoCo thread pool
struct MujocoThreadPoolDeleter {
  void operator()(mjThreadPool_* pool) const;
};

class PhysicsWorld {
 public:
  // game time between two server messages [s]
  static constexpr double CYCLE = t1::CONTROL_PERIOD;
  // physics step used unless another is given [s]
  static constexpr double DEFAULT_PHYSICS_STEP = 0.005;

  // the scene for these robots, each at its spawn pose (spawn_pose) with all joints at 0, the ball at
  // rest on the centre spot. physics_step must divide CYCLE into whole steps.
  explicit PhysicsWorld(std::span<const RobotName> robot_names, double physics_step = DEFAULT_PHYSICS_STEP);
  ~PhysicsWorld();
  PhysicsWorld(PhysicsWorld&&) = default;
  PhysicsWorld& operator=(PhysicsWorld&&) = default;

  std::vector<PhysicsRobot> robots;  // in the order given at construction
  double physics_step = 0;           // [s]
  int steps_per_cycle = 0;           // physics steps in one CYCLE
  // factor S on every joint's gains: torque = S × (kp × e + kd × e') + torque. 1 is the real server's
  // law; only training sets another (a curriculum that starts stiffer). Read at every step_cycle.
  double gain_scale = 1.0;

  // index in robots of that team's player number; throws PhysicsFailure when there is none
  int robot_index(const RobotName& name) const;

  // put robot r at x, y [m] with the heading [rad] (its x axis counter-clockwise from the field's +x),
  // at rest, joints at joint_angles [rad] (the default pose unless given), lowest point on the floor;
  // upright, or lying on its back (trunk x axis up) or front (trunk x axis down). Commands are kept; the
  // accelerometer reads anew after the next physics step.
  void place_robot(int r, double x, double y, double heading, Posture posture = Posture::UPRIGHT,
                   const std::array<double, JOINT_COUNT>& joint_angles = t1::DEFAULT_POSE);
  // a beam: the trunk origin at (x, y, BEAM_HEIGHT) [m] with the heading [rad], upright, all joint angles
  // and speeds 0, at rest. Commands are kept; the accelerometer reads anew after the next physics step.
  void beam(int r, double x, double y, double heading);
  // robot r's motion state (its place and heading taken out)
  RobotState robot_state(int r) const;
  // put robot r at x, y [m] with the heading [rad] in that state (joint angles within their ranges). Commands
  // are kept; the accelerometer reads anew after the next physics step.
  void set_robot_state(int r, double x, double y, double heading, const RobotState& state);
  // put the ball's centre at pos [m] with velocity vel [m/s] and no spin
  void place_ball(const Eigen::Vector3d& pos, const Eigen::Vector3d& vel = Eigen::Vector3d::Zero());

  // hold this command for joint j (joint order) of robot r from the next cycle on; throws PhysicsFailure
  // for a bad index or a value that is not finite
  void set_joint_command(int r, int j, const JointCommand& command);
  // the held commands into the actuators' gains and controls (with gain_scale); step_cycle does this first
  void apply_commands();

  // advance the world by one CYCLE; throws PhysicsFailure when MuJoCo reports a warning (full contact
  // list or constraint buffer, non-finite or huge state): the state can no longer be trusted, and every
  // later cycle fails again
  void step_cycle();

  // game time [s]
  double time() const;
  // what robot r's sensors read now
  RobotSensors sensors(int r) const;
  // ball centre [m] and velocity [m/s]
  Eigen::Vector3d ball_pos() const;
  Eigen::Vector3d ball_vel() const;
  // total mass of robot r [kg]
  double robot_mass(int r) const;
  // the force of joint j's actuators on robot r in the last physics step, after the clamp [N·m]
  double joint_torque(int r, int j) const;
  // MuJoCo's warnings raised so far, one text each with its count ("contact list full: 3"); empty when none
  std::vector<std::string> warnings() const;

  // take robot r out of play without building the scene again: at rest at a spot of its own PARK_DISTANCE beyond
  // the field, out of every collision, all joints at 0 without friction loss and without commands, put back there
  // after every cycle. Nothing in play feels it; it still costs a little of each step.
  void park(int r);
  // bring parked robot r back into play as a robot new to the world: beamed to x, y [m] with the heading [rad],
  // colliding and with friction loss as before, at DEFAULT_JOINT_COMMAND, its accelerometer read as in a new scene
  // (the other robots' readings kept)
  void unpark(int r, double x, double y, double heading);
  // distance of the parking spots from the centre spot along both axes [m]
  static constexpr double PARK_DISTANCE = 1000.0;

  // carry the state of the world `from` over into this one (the game time, the ball, and the robots of each pair
  // (index here, index in from): state, commands, whether parked, accelerometer reading), then compute the
  // positions of bodies and sites anew; the robots not named keep the state of their construction
  void carry_over(const PhysicsWorld& from, std::span<const std::pair<int, int>> robot_pairs);

  // indices of the robots with a contact between one of their shapes and the ball after any physics step of the
  // last cycle or now, each once, in the order of the contacts: a kick's foot can meet the ball within one step
  std::vector<int> robots_touching_ball() const;
  // world position of body b (an index of T1_BODIES) of robot r after the last step or placement [m]
  Eigen::Vector3d body_position(int r, int b) const;

  // velocity of robot r's trunk origin in the field frame [m/s] (its turn rate, in the trunk frame: sensors().gyro)
  Eigen::Vector3d trunk_velocity(int r) const;
  // set it, the turn rate and the joints keeping theirs; throws PhysicsFailure for a value that is not finite
  void set_trunk_velocity(int r, const Eigen::Vector3d& velocity);
  // set robot r's turn rate [rad/s] in the trunk frame, the trunk's velocity and the joints keeping theirs; throws
  // PhysicsFailure for a value that is not finite
  void set_trunk_turn_rate(int r, const Eigen::Vector3d& rate);
  // push robot r's trunk at its centre of mass with this force [N] (field frame) through the next `cycles` cycles,
  // in place of any force before (0 cycles: none from now on); throws PhysicsFailure for a value that is not finite
  // or fewer than 0 cycles
  void shove_trunk(int r, const Eigen::Vector3d& force, int cycles);
  // the force of shove_trunk on robot r's trunk in the last cycle, or in the next when shove_trunk came since [N]
  Eigen::Vector3d trunk_force(int r) const;
  // robot r's soles gliding on the floor (their contacts there hold no friction) or as the scene makes them
  void set_soles_gliding(int r, bool gliding);
  // robot r's feet, left then right
  std::array<FootState, 2> feet(int r) const;
  // whether a shape of robot r touches a shape of another robot after the last physics step
  bool touches_another_robot(int r) const;
  // world orientation of body b (an index of T1_BODIES) of robot r after the last step or placement
  Eigen::Matrix3d body_rotation(int r, int b) const;
  // robot r's camera: its position [m] and axes in the field frame after the last step or placement
  std::pair<Eigen::Vector3d, Eigen::Matrix3d> camera_pose(int r) const;

  // step with n threads of MuJoCo's thread pool (1: none, the calling thread only); the results do not depend on n
  void use_threads(int n);
  // the most threads use_threads takes
  static constexpr int MAX_THREADS = 64;

 private:
  // tests of the physics world read MuJoCo's state through it
  friend struct PhysicsWorldInternals;
  std::unique_ptr<mjModel_, MujocoModelDeleter> _model;
  std::unique_ptr<mjData_, MujocoDataDeleter> _data;
  int _ball_qpos = -1;
  int _ball_dof = -1;
  int _ball_body = -1;
  std::vector<int> _ball_touches;  // robots_touching_ball of the steps of the last cycle
  // adds to `touching` the robots with a contact with the ball now that are not in it yet
  void _add_ball_touches(std::vector<int>& touching) const;
  // throws PhysicsFailure unless r is a robot index
  void _check_robot(int r) const;
  // robot r's trunk origin at (x, y, z) [m], turned by the heading [rad] about the vertical after the tilt
  // (w, x, y, z); fails with a PhysicsFailure "robot ... <moved> a pose that is not finite" for a place or heading
  // that is not finite
  void _place_trunk(int r, double x, double y, double z, double heading, const Eigen::Vector4d& tilt,
                    std::string_view moved);
  // throws PhysicsFailure unless j is a joint index
  static void _check_joint(int j);
  // MuJoCo's id of body b (an index of T1_BODIES) of robot r; throws PhysicsFailure for a bad index
  int _body_id(int r, int b) const;
  // the scene's contact dimension of every shape, restored when soles stop gliding
  std::vector<int> _geom_condim;
  // robot r (parked) at its parking spot at rest with all joints at 0
  void _hold_parked(int r);
  // robot r's collision flags and friction loss: those of the scene (true) or none (false)
  void _set_in_play(int r, bool in_play);
  // MuJoCo's forward pass over the world (contacts, accelerations, sensors), with every accelerometer but robot
  // r's reading as before it (r = -1: every one)
  void _forward_keeping_readings(int r);
  // the scene's collision flags and friction losses, restored when a parked robot comes back
  std::vector<int> _geom_contype, _geom_conaffinity, _body_contype, _body_conaffinity;
  std::vector<double> _dof_frictionloss;
  std::unique_ptr<mjThreadPool_, MujocoThreadPoolDeleter> _thread_pool;
};

// the text of the last warning MuJoCo gave on the calling thread, empty when none; each thread keeps its own
std::string mujoco_warning_text();

}  // namespace sim
