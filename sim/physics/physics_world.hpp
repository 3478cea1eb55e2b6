// MuJoCo physics world of the stand-in server: N robots of our own T1 model, a ball, floor and goals.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "sim/physics/scene.hpp"
#include "sim/physics/t1_model.hpp"

struct mjModel_;
struct mjData_;

// frees a MuJoCo model
struct MujocoModelDeleter {
  void operator()(mjModel_* model) const;
};
// frees a MuJoCo data block
struct MujocoDataDeleter {
  void operator()(mjData_* data) const;
};

// One joint's command, held until the next command for that joint. At every physics step the joint's
// three actuators give
//   torque = clamp(kp × (position - q) + kd × (velocity - q') + torque, ±torque limit)   [N·m]
// with q [rad] and q' [rad/s] the joint's state, evaluated explicitly from the state at the step's start.
// Before its first command a joint holds kp = kd = 1 towards 0.
struct JointCommand {
  double position = 0;  // target angle [rad]
  double velocity = 0;  // target speed [rad/s]
  double kp = 1;        // position gain [N·m/rad]
  double kd = 1;        // damping gain [N·m·s/rad]
  double torque = 0;    // added torque [N·m]
};

// how a robot is placed by PhysicsWorld::place_robot
enum class Posture { UPRIGHT, ON_BACK, ON_FRONT };

// what one robot's sensors read after a cycle; positions and orientations in the field frame
struct RobotSensors {
  std::array<double, T1_JOINT_COUNT> joint_positions{};  // [rad], joint order
  std::array<double, T1_JOINT_COUNT> joint_speeds{};     // [rad/s], joint order
  Eigen::Vector3d torso_pos = Eigen::Vector3d::Zero();   // trunk origin [m]
  Eigen::Vector4d torso_quat{1, 0, 0, 0};                // trunk orientation (w, x, y, z)
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();        // angular velocity about the trunk axes [rad/s]
  // proper acceleration of the trunk origin along the trunk axes (MuJoCo's accelerometer, last physics
  // step) [m/s²]; at rest +9.81 along the axis that points up
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();
  double head_yaw = 0;    // [rad]
  double head_pitch = 0;  // [rad]
  Eigen::Vector3d camera_pos = Eigen::Vector3d::Zero();  // head camera [m]
  Eigen::Vector4d camera_quat{1, 0, 0, 0};               // head camera frame (w, x, y, z), x forward, z up
  bool fallen = false;                                   // torso_pos z below FALLEN_HEIGHT

  // rotation from the trunk frame to the field frame, of torso_quat scaled to unit length
  Eigen::Matrix3d torso_rotation() const {
    return Eigen::Quaterniond(torso_quat[0], torso_quat[1], torso_quat[2], torso_quat[3]).normalized().toRotationMatrix();
  }
};

// one robot of the world: its name in the scene, its held commands and where its state lies in MuJoCo
struct PhysicsRobot {
  RobotId id;
  std::array<JointCommand, T1_JOINT_COUNT> commands{};  // MuJoCo's default gains at first
  int trunk_body = -1;                                  // MuJoCo body id
  int head_body = -1;                                   // MuJoCo body id of the head pitch link
  int left_foot_body = -1, right_foot_body = -1;        // MuJoCo body ids
  int camera_site = -1;                                 // MuJoCo site id
  int root_qpos = -1;                                   // address of the free joint in qpos (x y z w x y z)
  int root_dof = -1;                                    // address of the free joint in qvel (v, omega)
  int first_actuator = -1;                              // joint j's actuators: first + 3 j + 0, 1, 2
  int acc_address = -1;                                 // the accelerometer's 3 numbers in sensordata
  std::array<int, T1_JOINT_COUNT> joint_qpos{};         // address of each hinge in qpos, joint order
  std::array<int, T1_JOINT_COUNT> joint_dof{};          // address of each hinge in qvel, joint order
};

class PhysicsWorld {
 public:
  // game time between two server messages [s]
  static constexpr double CYCLE = 0.02;
  // physics step used unless another is given [s]
  static constexpr double DEFAULT_PHYSICS_STEP = 0.005;
  // a robot whose trunk origin is below this height has fallen [m]
  static constexpr double FALLEN_HEIGHT = 0.3;

  // the scene for these robots, each at its spawn pose (spawn_pose) with all joints at 0, the ball at
  // rest on the centre spot. physics_step must divide CYCLE into whole steps.
  explicit PhysicsWorld(std::span<const RobotId> robot_ids, double physics_step = DEFAULT_PHYSICS_STEP);

  std::vector<PhysicsRobot> robots;  // in the order given at construction
  std::unique_ptr<mjModel_, MujocoModelDeleter> model;
  std::unique_ptr<mjData_, MujocoDataDeleter> data;
  double physics_step = 0;  // [s]
  int steps_per_cycle = 0;  // physics steps in one CYCLE
  // factor S on every joint's gains: torque = S × (kp × e + kd × e') + torque. 1 is the real server's
  // law; only training sets another (a curriculum that starts stiffer)
  double gain_scale = 1.0;

  // index in robots of that team's player number; throws PhysicsError when there is none
  int robot_index(const RobotId& id) const;

  // put robot r at x, y [m] with the heading [rad] (its x axis counter-clockwise from the field's +x),
  // at rest, joints at joint_angles [rad] (the default pose unless given), lowest point on the floor;
  // upright, or lying on its back (trunk x axis up) or front (trunk x axis down). Commands are kept; the
  // accelerometer reads anew after the next physics step.
  void place_robot(int r, double x, double y, double heading, Posture posture = Posture::UPRIGHT,
                   const std::array<double, T1_JOINT_COUNT>& joint_angles = T1_DEFAULT_POSE);
  // a beam: the trunk origin at (x, y, BEAM_HEIGHT) [m] with the heading [rad], upright, all joint angles
  // and speeds 0, at rest. Commands are kept; the accelerometer reads anew after the next physics step.
  void beam(int r, double x, double y, double heading);
  // put the ball's centre at pos [m] with velocity vel [m/s] and no spin
  void place_ball(const Eigen::Vector3d& pos, const Eigen::Vector3d& vel = Eigen::Vector3d::Zero());

  // hold this command for joint j (joint order) of robot r from the next cycle on; throws PhysicsError
  // for a bad index or a value that is not finite
  void set_joint_command(int r, int j, const JointCommand& command);
  // the held commands into the actuators' gains and controls (with gain_scale); step_cycle does this first
  void apply_commands();

  // advance the world by one CYCLE; throws PhysicsError when MuJoCo reports a warning (full contact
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

 private:
  int _ball_qpos = -1;
  int _ball_dof = -1;
  // throws PhysicsError unless r is a robot index
  void _check_robot(int r) const;
  // throws PhysicsError unless j is a joint index
  static void _check_joint(int j);
};

// the text of the last warning MuJoCo gave on the calling thread, empty when none; each thread keeps its own
std::string mujoco_warning_text();
