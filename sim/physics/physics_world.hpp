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

// One joint's command, held until the next command for that joint. The gains read per degree:
//   KP = kp × 180/pi [N·m/rad],  KD = max(kd × 180/pi, h × KP) [N·m·s/rad]  (h the physics step)
// and at every physics step the joint gets the PD torque plus the added torque, clamped as a whole:
//   tau = clamp(KP × (position - q) + KD × (velocity - q') + torque, ±torque_limit)
// i.e. tau = kp × (position° - q°) + kd × (velocity°/s - q'°/s) + torque while below the limit.
// The damping is integrated implicitly (q' taken at the end of the step), so stiff gains stay stable on
// the lightest links; the floor h × KP on KD keeps even a command without damping stable.
struct JointCommand {
  double position = 0;  // target angle [deg]
  double velocity = 0;  // target speed [deg/s]
  double kp = 0;        // position gain [N·m/deg]
  double kd = 0;        // damping gain [N·m·s/deg]
  double torque = 0;    // added torque [N·m]
};

// how a robot is placed by PhysicsWorld::place_robot
enum class Posture { UPRIGHT, ON_BACK, ON_FRONT };

// what one robot's sensors read after a cycle; positions and orientations in the field frame
struct RobotSensors {
  std::array<double, T1_JOINT_COUNT> joint_positions{};  // [deg], joint order
  std::array<double, T1_JOINT_COUNT> joint_speeds{};     // [deg/s], joint order
  Eigen::Vector3d torso_pos = Eigen::Vector3d::Zero();   // trunk origin [m]
  Eigen::Vector4d torso_quat{1, 0, 0, 0};                // trunk orientation (w, x, y, z)
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();        // angular velocity about the trunk axes [deg/s]
  // proper acceleration of the trunk origin along the trunk axes, mean over the last cycle [m/s²];
  // at rest +9.81 along the axis that points up
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();
  double head_yaw = 0;    // [deg]
  double head_pitch = 0;  // [deg]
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
  std::array<JointCommand, T1_JOINT_COUNT> commands{};  // all zero at first: the joints are limp
  int trunk_body = -1;                                  // MuJoCo body id
  int camera_site = -1;                                 // MuJoCo site id
  int root_qpos = -1;                                   // address of the free joint in qpos (x y z w x y z)
  int root_dof = -1;                                    // address of the free joint in qvel (v, omega)
  std::array<int, T1_JOINT_COUNT> joint_qpos{};         // address of each hinge in qpos, joint order
  std::array<int, T1_JOINT_COUNT> joint_dof{};          // address of each hinge in qvel, joint order
  Eigen::Vector3d velocity_at_cycle_start = Eigen::Vector3d::Zero();  // trunk origin [m/s]
};

class PhysicsWorld {
 public:
  // game time between two server messages [s]
  static constexpr double CYCLE = 0.02;
  // physics step used unless another is given [s]
  static constexpr double DEFAULT_PHYSICS_STEP = 0.005;
  // a robot whose trunk origin is below this height has fallen [m]
  static constexpr double FALLEN_HEIGHT = 0.3;

  // the scene for these robots, each parked beside the field (parking_spot) upright in the default pose
  // with limp joints, the ball at rest on the centre spot. physics_step must divide CYCLE into whole steps.
  explicit PhysicsWorld(std::span<const RobotId> robot_ids, double physics_step = DEFAULT_PHYSICS_STEP);

  std::vector<PhysicsRobot> robots;  // in the order given at construction
  std::unique_ptr<mjModel_, MujocoModelDeleter> model;
  std::unique_ptr<mjData_, MujocoDataDeleter> data;
  double physics_step = 0;  // [s]
  int steps_per_cycle = 0;  // physics steps in one CYCLE

  // index in robots of that team's player number; throws PhysicsError when there is none
  int robot_index(const RobotId& id) const;

  // put robot r at x, y [m] with the heading [rad] (its x axis counter-clockwise from the field's +x),
  // at rest, joints at joint_angles [rad] (the default pose unless given), lowest point on the floor;
  // upright, or lying on its back (trunk x axis up) or front (trunk x axis down). Commands are kept.
  void place_robot(int r, double x, double y, double heading, Posture posture = Posture::UPRIGHT,
                   const std::array<double, T1_JOINT_COUNT>& joint_angles = T1_DEFAULT_POSE);
  // beam: place_robot upright in the default pose
  void beam(int r, double x, double y, double heading) { place_robot(r, x, y, heading, Posture::UPRIGHT); }
  // put the ball's centre at pos [m] with velocity vel [m/s] and no spin
  void place_ball(const Eigen::Vector3d& pos, const Eigen::Vector3d& vel = Eigen::Vector3d::Zero());

  // hold this command for joint j (joint order) of robot r; throws PhysicsError for a bad index or a
  // value that is not finite
  void set_joint_command(int r, int j, const JointCommand& command);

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
  // MuJoCo's warnings raised so far, one text each with its count ("contact list full: 3"); empty when none
  std::vector<std::string> warnings() const;

 private:
  int _ball_qpos = -1;
  int _ball_dof = -1;
  // every robot's joint torques for the current state, into qfrc_applied and dof_armature
  void _apply_joint_control();
  // throws PhysicsError unless r is a robot index
  void _check_robot(int r) const;
};
