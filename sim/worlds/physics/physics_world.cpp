#include "sim/worlds/physics/physics_world.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>

#include <mujoco/mujoco.h>

#include "represetations/spatial.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "sim/worlds/physics/t1_model.hpp"

namespace sim {

namespace {

// texts of mjData's warning counters, by mjtWarning
constexpr std::array<std::string_view, mjNWARNING> WARNING_TEXT = {
    "near singular inertia matrix", "contact list full",  "constraint buffer full", "visual geom buffer full",
    "bad number in qpos",           "bad number in qvel", "bad number in qacc",     "bad number in ctrl"};

// the last text MuJoCo gave with a warning on this thread, for the failure that follows it; MuJoCo steps
// a world on the thread that calls mj_step, so worlds stepped on different threads keep their own texts
thread_local std::string last_warning;

void keep_warning(const char* message) { last_warning = message; }

// MuJoCo calls this instead of printing and ending the process; it must not return
[[noreturn]] void raise_error(const char* message) { throw PhysicsFailure(std::string("MuJoCo: ") + message); }

// the hooks are process-wide; installed once, by the first world made on any thread
void install_mujoco_hooks() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    mju_user_warning = keep_warning;
    mju_user_error = raise_error;
  });
}

// unit quaternion (w, x, y, z) of a turn by angle [rad] about axis (unit)
Eigen::Vector4d axis_angle_quat(const Eigen::Vector3d& axis, double angle) {
  const Eigen::Vector3d v = std::sin(angle / 2) * axis;
  return {std::cos(angle / 2), v.x(), v.y(), v.z()};
}

// Hamilton product a ⊗ b of quaternions (w, x, y, z)
Eigen::Vector4d quat_mul(const Eigen::Vector4d& a, const Eigen::Vector4d& b) {
  return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3], a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
          a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1], a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// lowest world height of geom g, from its pose of the last kinematics pass [m]
double geom_lowest_z(const mjModel* m, const mjData* d, int g) {
  const double z = d->geom_xpos[3 * g + 2];
  const mjtNum* R = d->geom_xmat + 9 * g;  // row-major; R[6 + j] = world z of the geom's axis j
  const mjtNum* size = m->geom_size + 3 * g;
  switch (m->geom_type[g]) {
    case mjGEOM_BOX:
      return z - (std::abs(R[6]) * size[0] + std::abs(R[7]) * size[1] + std::abs(R[8]) * size[2]);
    case mjGEOM_SPHERE:
      return z - size[0];
    case mjGEOM_CYLINDER:
      // end disc centre along the axis, then the rim: h |a_z| + r sqrt(1 - a_z²)
      return z - (size[1] * std::abs(R[8]) + size[0] * std::sqrt(std::max(0.0, 1 - R[8] * R[8])));
    case mjGEOM_CAPSULE:
      return z - (size[1] * std::abs(R[8]) + size[0]);
    default:
      return z;
  }
}

// frees a virtual file system and its files
struct VfsDeleter {
  void operator()(mjVFS* vfs) const {
    mj_deleteVFS(vfs);
    delete vfs;
  }
};

}  // namespace

void MujocoModelDeleter::operator()(mjModel_* model) const { mj_deleteModel(model); }
void MujocoDataDeleter::operator()(mjData_* data) const { mj_deleteData(data); }

PhysicsWorld::PhysicsWorld(std::span<const RobotName> robot_names, double step) : physics_step(step) {
  install_mujoco_hooks();
  const double steps = CYCLE / physics_step;
  steps_per_cycle = static_cast<int>(std::lround(steps));
  if (!(physics_step > 0) || steps_per_cycle < 1 || std::abs(steps - steps_per_cycle) > 1e-9) {
    throw PhysicsFailure("physics step " + number_text(physics_step) + " s does not divide the cycle of " +
                         number_text(CYCLE) + " s into whole steps");
  }

  // the scene goes to MuJoCo through a virtual file, never the disk
  const std::string text = scene_mjcf(robot_names, physics_step);
  const char* file_name = "t1_soccer.xml";
  std::unique_ptr<mjVFS, VfsDeleter> vfs(new mjVFS);
  mj_defaultVFS(vfs.get());
  if (mj_addBufferVFS(vfs.get(), file_name, text.data(), static_cast<int>(text.size())) != 0) {
    throw PhysicsFailure("cannot make the scene's virtual file of " + std::to_string(text.size()) + " bytes");
  }
  std::array<char, 1000> error{};
  model.reset(mj_loadXML(file_name, vfs.get(), error.data(), static_cast<int>(error.size())));
  vfs.reset();
  if (!model) throw PhysicsFailure(std::string("MuJoCo rejected the scene: ") + error.data());
  data.reset(mj_makeData(model.get()));
  if (!data) throw PhysicsFailure("MuJoCo could not allocate the data of the scene");

  const int ball = mj_name2id(model.get(), mjOBJ_JOINT, "ball_free");
  _ball_qpos = model->jnt_qposadr[ball];
  _ball_dof = model->jnt_dofadr[ball];
  for (const RobotName& name : robot_names) {
    const std::string prefix = robot_prefix(name);
    PhysicsRobot robot;
    robot.name = name;
    robot.commands.fill(DEFAULT_JOINT_COMMAND);
    robot.trunk_body = mj_name2id(model.get(), mjOBJ_BODY, (prefix + "Trunk").c_str());
    robot.head_body = mj_name2id(model.get(), mjOBJ_BODY, (prefix + std::string(T1_BODIES[T1_HEAD].name)).c_str());
    robot.left_foot_body =
        mj_name2id(model.get(), mjOBJ_BODY, (prefix + std::string(T1_BODIES[T1_FOOT_L].name)).c_str());
    robot.right_foot_body =
        mj_name2id(model.get(), mjOBJ_BODY, (prefix + std::string(T1_BODIES[T1_FOOT_R].name)).c_str());
    robot.camera_site = mj_name2id(model.get(), mjOBJ_SITE, (prefix + "camera").c_str());
    const int acc = mj_name2id(model.get(), mjOBJ_SENSOR, (prefix + "acc").c_str());
    robot.acc_address = model->sensor_adr[acc];
    const int root = mj_name2id(model.get(), mjOBJ_JOINT, (prefix + "root").c_str());
    robot.root_qpos = model->jnt_qposadr[root];
    robot.root_dof = model->jnt_dofadr[root];
    for (int j = 0; j < JOINT_COUNT; ++j) {
      const std::string joint_name = prefix + std::string(t1::JOINTS[static_cast<std::size_t>(j)].readable);
      const int joint = mj_name2id(model.get(), mjOBJ_JOINT, joint_name.c_str());
      if (joint < 0) throw PhysicsFailure("joint " + joint_name + " missing from the scene");
      robot.joint_qpos[static_cast<std::size_t>(j)] = model->jnt_qposadr[joint];
      robot.joint_dof[static_cast<std::size_t>(j)] = model->jnt_dofadr[joint];
      if (j == 0) robot.first_actuator = mj_name2id(model.get(), mjOBJ_ACTUATOR, (joint_name + "_position").c_str());
    }
    robots.push_back(robot);
  }

  apply_commands();
  mj_forward(model.get(), data.get());
}

int PhysicsWorld::robot_index(const RobotName& name) const {
  for (std::size_t r = 0; r < robots.size(); ++r) {
    if (robots[r].name == name) return static_cast<int>(r);
  }
  throw PhysicsFailure("no robot " + robot_text(name) + " in the world");
}

void PhysicsWorld::_check_robot(int r) const {
  if (r < 0 || r >= static_cast<int>(robots.size())) {
    throw PhysicsFailure("robot index " + std::to_string(r) + ", should be 0 or more and below " +
                         std::to_string(robots.size()));
  }
}

const char* posture_word(Posture posture) {
  switch (posture) {
    case Posture::ON_BACK:
      return "back";
    case Posture::ON_FRONT:
      return "front";
    case Posture::ON_LEFT_SIDE:
      return "left";
    case Posture::ON_RIGHT_SIDE:
      return "right";
    case Posture::UPRIGHT:
      break;
  }
  return "upright";
}

void PhysicsWorld::place_robot(int r, double x, double y, double heading, Posture posture,
                               const std::array<double, JOINT_COUNT>& joint_angles) {
  _check_robot(r);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(heading)) {
    throw PhysicsFailure("robot " + robot_text(robots[static_cast<std::size_t>(r)].name) +
                         " placed at a pose that is not finite");
  }
  PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjModel* m = model.get();
  mjData* d = data.get();

  // q_field_trunk = turn by heading about z, then (lying) a quarter turn about the trunk's y axis: -pi/2 brings
  // the trunk's x axis up (on the back), +pi/2 down (on the front); or about its x axis: -pi/2 brings its y axis
  // (the left) down, +pi/2 up (on the right side)
  Eigen::Vector4d q = axis_angle_quat(Eigen::Vector3d::UnitZ(), heading);
  constexpr double QUARTER = std::numbers::pi / 2;
  if (posture == Posture::ON_BACK) q = quat_mul(q, axis_angle_quat(Eigen::Vector3d::UnitY(), -QUARTER));
  if (posture == Posture::ON_FRONT) q = quat_mul(q, axis_angle_quat(Eigen::Vector3d::UnitY(), QUARTER));
  if (posture == Posture::ON_LEFT_SIDE) q = quat_mul(q, axis_angle_quat(Eigen::Vector3d::UnitX(), -QUARTER));
  if (posture == Posture::ON_RIGHT_SIDE) q = quat_mul(q, axis_angle_quat(Eigen::Vector3d::UnitX(), QUARTER));
  mjtNum* root = d->qpos + robot.root_qpos;
  root[0] = x;
  root[1] = y;
  root[2] = 1.0;
  for (int i = 0; i < 4; ++i) root[3 + i] = q[i];
  for (int j = 0; j < JOINT_COUNT; ++j) {
    const t1::JointFacts& joint = t1::JOINTS[static_cast<std::size_t>(j)];
    const double angle = joint_angles[static_cast<std::size_t>(j)];
    if (!std::isfinite(angle)) {
      throw PhysicsFailure("joint " + std::string(joint.readable) + " placed at a non-finite angle");
    }
    d->qpos[robot.joint_qpos[static_cast<std::size_t>(j)]] = std::clamp(angle, joint.lower, joint.upper);
  }
  std::fill_n(d->qvel + robot.root_dof, 6, 0.0);
  for (int dof : robot.joint_dof) d->qvel[dof] = 0;

  // lower the robot until its lowest point touches the floor
  mj_kinematics(m, d);
  double lowest = std::numeric_limits<double>::infinity();
  for (int g = 0; g < m->ngeom; ++g) {
    if (m->body_rootid[m->geom_bodyid[g]] == robot.trunk_body) lowest = std::min(lowest, geom_lowest_z(m, d, g));
  }
  root[2] -= lowest;
  mj_kinematics(m, d);
}

void PhysicsWorld::_place_trunk(int r, double x, double y, double z, double heading, const Eigen::Vector4d& tilt,
                                std::string_view moved) {
  _check_robot(r);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(heading)) {
    throw PhysicsFailure("robot " + robot_text(robots[static_cast<std::size_t>(r)].name) + " " + std::string(moved) +
                         " a pose that is not finite");
  }
  const Eigen::Vector4d q = quat_mul(axis_angle_quat(Eigen::Vector3d::UnitZ(), heading), tilt);
  mjtNum* root = data->qpos + robots[static_cast<std::size_t>(r)].root_qpos;
  root[0] = x;
  root[1] = y;
  root[2] = z;
  for (int i = 0; i < 4; ++i) root[3 + i] = q[i];
}

void PhysicsWorld::beam(int r, double x, double y, double heading) {
  _place_trunk(r, x, y, BEAM_HEIGHT, heading, Eigen::Vector4d(1, 0, 0, 0), "beamed to");
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjData* d = data.get();
  std::fill_n(d->qvel + robot.root_dof, 6, 0.0);
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    d->qpos[robot.joint_qpos[j]] = 0;
    d->qvel[robot.joint_dof[j]] = 0;
  }
  mj_kinematics(model.get(), d);
}

std::array<double, RobotState::SIZE> RobotState::flat() const {
  std::array<double, SIZE> out{};
  auto it = out.begin();
  *it++ = height;
  it = std::copy(tilt.data(), tilt.data() + 4, it);
  it = std::copy(velocity.data(), velocity.data() + 3, it);
  it = std::copy(angular_velocity.data(), angular_velocity.data() + 3, it);
  it = std::copy(joint_angle.begin(), joint_angle.end(), it);
  std::copy(joint_speed.begin(), joint_speed.end(), it);
  return out;
}

RobotState RobotState::from_flat(std::span<const double, SIZE> numbers) {
  for (const double v : numbers)
    if (!std::isfinite(v)) throw PhysicsFailure("robot state with a number that is not finite");
  RobotState s;
  auto it = numbers.begin();
  s.height = *it++;
  std::copy(it, it + 4, s.tilt.data());
  std::copy(it + 4, it + 7, s.velocity.data());
  std::copy(it + 7, it + 10, s.angular_velocity.data());
  std::copy(it + 10, it + 10 + JOINT_COUNT, s.joint_angle.begin());
  std::copy(it + 10 + JOINT_COUNT, numbers.end(), s.joint_speed.begin());
  if (!(s.height > 0 && s.height < 2)) throw PhysicsFailure("robot state at a height outside (0, 2) m");
  if (std::abs(s.tilt.norm() - 1) > 1e-6) throw PhysicsFailure("robot state whose tilt is not a unit quaternion");
  return s;
}

RobotState PhysicsWorld::robot_state(int r) const {
  _check_robot(r);
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  const mjData* d = data.get();
  const mjtNum* root = d->qpos + robot.root_qpos;
  const Eigen::Vector4d q(root[3], root[4], root[5], root[6]);
  const double heading = yaw_from_quat_wxyz(q);
  RobotState s;
  s.height = root[2];
  s.tilt = quat_mul(axis_angle_quat(Eigen::Vector3d::UnitZ(), -heading), q);
  s.velocity = Rz(-heading) * Eigen::Map<const Eigen::Vector3d>(d->qvel + robot.root_dof);
  s.angular_velocity = Eigen::Map<const Eigen::Vector3d>(d->qvel + robot.root_dof + 3);
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    s.joint_angle[j] = d->qpos[robot.joint_qpos[j]];
    s.joint_speed[j] = d->qvel[robot.joint_dof[j]];
  }
  return s;
}

void PhysicsWorld::set_robot_state(int r, double x, double y, double heading, const RobotState& state) {
  _place_trunk(r, x, y, state.height, heading, state.tilt.normalized(), "set to");
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjData* d = data.get();
  Eigen::Map<Eigen::Vector3d>(d->qvel + robot.root_dof) = Rz(heading) * state.velocity;
  Eigen::Map<Eigen::Vector3d>(d->qvel + robot.root_dof + 3) = state.angular_velocity;
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    d->qpos[robot.joint_qpos[j]] = std::clamp(state.joint_angle[j], t1::JOINTS[j].lower, t1::JOINTS[j].upper);
    d->qvel[robot.joint_dof[j]] = state.joint_speed[j];
  }
  mj_kinematics(model.get(), d);
}

void PhysicsWorld::place_ball(const Eigen::Vector3d& pos, const Eigen::Vector3d& vel) {
  if (!pos.allFinite() || !vel.allFinite())
    throw PhysicsFailure("ball placed at a position or speed that is not finite");
  mjData* d = data.get();
  mjtNum* qpos = d->qpos + _ball_qpos;
  mjtNum* qvel = d->qvel + _ball_dof;
  for (int i = 0; i < 3; ++i) {
    qpos[i] = pos[i];
    qvel[i] = vel[i];
    qvel[3 + i] = 0;
  }
  qpos[3] = 1;
  qpos[4] = qpos[5] = qpos[6] = 0;
  mj_kinematics(model.get(), d);
}

void PhysicsWorld::_check_joint(int j) {
  if (j < 0 || j >= JOINT_COUNT) {
    throw PhysicsFailure("joint index " + std::to_string(j) + ", should be 0 to " + std::to_string(JOINT_COUNT - 1));
  }
}

void PhysicsWorld::set_joint_command(int r, int j, const JointCommand& command) {
  _check_robot(r);
  _check_joint(j);
  for (double v : {command.target_position, command.target_velocity, command.kp, command.kd, command.torque}) {
    if (!std::isfinite(v)) {
      throw PhysicsFailure("command for joint " + std::string(t1::JOINTS[static_cast<std::size_t>(j)].readable) +
                           " of robot " + robot_text(robots[static_cast<std::size_t>(r)].name) +
                           " holds a value that is not finite");
    }
  }
  robots[static_cast<std::size_t>(r)].commands[static_cast<std::size_t>(j)] = command;
}

void PhysicsWorld::apply_commands() {
  mjModel* m = model.get();
  mjData* d = data.get();
  const double S = gain_scale;
  for (const PhysicsRobot& robot : robots) {
    for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
      const JointCommand& c = robot.commands[j];
      const int a = robot.first_actuator + 3 * static_cast<int>(j);
      // position actuator: force = gain × ctrl + bias₁ × q = S kp (target_position - q)
      m->actuator_gainprm[mjNGAIN * a] = S * c.kp;
      m->actuator_biasprm[mjNBIAS * a + 1] = -S * c.kp;
      d->ctrl[a] = c.target_position;
      // velocity actuator: force = gain × ctrl + bias₂ × q' = S kd (target_velocity - q')
      m->actuator_gainprm[mjNGAIN * (a + 1)] = S * c.kd;
      m->actuator_biasprm[mjNBIAS * (a + 1) + 2] = -S * c.kd;
      d->ctrl[a + 1] = c.target_velocity;
      // motor: force = ctrl
      d->ctrl[a + 2] = c.torque;
    }
  }
}

void PhysicsWorld::step_cycle() {
  mjModel* m = model.get();
  mjData* d = data.get();
  apply_commands();
  last_warning.clear();
  for (int i = 0; i < steps_per_cycle; ++i) mj_step(m, d);
  // positions of bodies and sites for the state after the last step
  mj_kinematics(m, d);
  for (int w = 0; w < mjNWARNING; ++w) {
    if (d->warning[w].number > 0) {
      throw PhysicsFailure("physics at " + number_text(d->time) +
                           " s: " + std::string(WARNING_TEXT[static_cast<std::size_t>(w)]) + " (" + last_warning + ")");
    }
  }
}

double PhysicsWorld::time() const { return data->time; }

RobotSensors PhysicsWorld::sensors(int r) const {
  _check_robot(r);
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  const mjData* d = data.get();
  RobotSensors s;
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    s.joint_angle[j] = d->qpos[robot.joint_qpos[j]];
    s.joint_speed[j] = d->qvel[robot.joint_dof[j]];
  }
  const mjtNum* root = d->qpos + robot.root_qpos;
  s.torso_pos = {root[0], root[1], root[2]};
  s.torso_quat = {root[3], root[4], root[5], root[6]};
  // free joint: angular velocity in the trunk frame, as a gyroscope at the trunk origin reads it
  s.gyro = Eigen::Map<const Eigen::Vector3d>(d->qvel + robot.root_dof + 3);
  s.acc = Eigen::Map<const Eigen::Vector3d>(d->sensordata + robot.acc_address);
  return s;
}

Eigen::Vector3d PhysicsWorld::ball_pos() const { return Eigen::Map<const Eigen::Vector3d>(data->qpos + _ball_qpos); }

Eigen::Vector3d PhysicsWorld::ball_vel() const { return Eigen::Map<const Eigen::Vector3d>(data->qvel + _ball_dof); }

Eigen::Vector3d PhysicsWorld::foot_position(int r, bool left) const {
  _check_robot(r);
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  return Eigen::Map<const Eigen::Vector3d>(data->xpos + 3 * (left ? robot.left_foot_body : robot.right_foot_body));
}

double PhysicsWorld::robot_mass(int r) const {
  _check_robot(r);
  const mjModel* m = model.get();
  double mass = 0;
  for (int b = 0; b < m->nbody; ++b) {
    if (m->body_rootid[b] == robots[static_cast<std::size_t>(r)].trunk_body) mass += m->body_mass[b];
  }
  return mass;
}

double PhysicsWorld::joint_torque(int r, int j) const {
  _check_robot(r);
  _check_joint(j);
  return data->qfrc_actuator[robots[static_cast<std::size_t>(r)].joint_dof[static_cast<std::size_t>(j)]];
}

std::string mujoco_warning_text() { return last_warning; }

std::vector<std::string> PhysicsWorld::warnings() const {
  std::vector<std::string> texts;
  for (int w = 0; w < mjNWARNING; ++w) {
    const int count = data->warning[w].number;
    if (count > 0)
      texts.push_back(std::string(WARNING_TEXT[static_cast<std::size_t>(w)]) + ": " + std::to_string(count));
  }
  return texts;
}

}  // namespace sim
