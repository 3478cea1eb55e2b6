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
void MujocoThreadPoolDeleter::operator()(mjThreadPool_* pool) const { mju_threadPoolDestroy(pool); }

PhysicsWorld::~PhysicsWorld() {
  // the data is bound to the pool: freed before it
  _data.reset();
  _thread_pool.reset();
}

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
  _model.reset(mj_loadXML(file_name, vfs.get(), error.data(), static_cast<int>(error.size())));
  vfs.reset();
  if (!_model) throw PhysicsFailure(std::string("MuJoCo rejected the scene: ") + error.data());
  _data.reset(mj_makeData(_model.get()));
  if (!_data) throw PhysicsFailure("MuJoCo could not allocate the data of the scene");

  const int ball = mj_name2id(_model.get(), mjOBJ_JOINT, "ball_free");
  _ball_qpos = _model->jnt_qposadr[ball];
  _ball_dof = _model->jnt_dofadr[ball];
  _ball_body = mj_name2id(_model.get(), mjOBJ_BODY, "ball");
  const mjModel* m = _model.get();
  _geom_contype.assign(m->geom_contype, m->geom_contype + m->ngeom);
  _geom_conaffinity.assign(m->geom_conaffinity, m->geom_conaffinity + m->ngeom);
  _body_contype.assign(m->body_contype, m->body_contype + m->nbody);
  _body_conaffinity.assign(m->body_conaffinity, m->body_conaffinity + m->nbody);
  _dof_frictionloss.assign(m->dof_frictionloss, m->dof_frictionloss + m->nv);
  _geom_condim.assign(m->geom_condim, m->geom_condim + m->ngeom);
  for (const RobotName& name : robot_names) {
    const std::string prefix = robot_prefix(name);
    PhysicsRobot robot;
    robot.name = name;
    robot.commands.fill(DEFAULT_JOINT_COMMAND);
    robot.trunk_body = mj_name2id(_model.get(), mjOBJ_BODY, (prefix + "Trunk").c_str());
    robot.head_body = mj_name2id(_model.get(), mjOBJ_BODY, (prefix + std::string(T1_BODIES[T1_HEAD].name)).c_str());
    robot.left_foot_body =
        mj_name2id(_model.get(), mjOBJ_BODY, (prefix + std::string(T1_BODIES[T1_FOOT_L].name)).c_str());
    robot.right_foot_body =
        mj_name2id(_model.get(), mjOBJ_BODY, (prefix + std::string(T1_BODIES[T1_FOOT_R].name)).c_str());
    robot.camera_site = mj_name2id(_model.get(), mjOBJ_SITE, (prefix + "camera").c_str());
    const int acc = mj_name2id(_model.get(), mjOBJ_SENSOR, (prefix + "acc").c_str());
    robot.acc_address = _model->sensor_adr[acc];
    const int root = mj_name2id(_model.get(), mjOBJ_JOINT, (prefix + "root").c_str());
    robot.root_qpos = _model->jnt_qposadr[root];
    robot.root_dof = _model->jnt_dofadr[root];
    for (int j = 0; j < JOINT_COUNT; ++j) {
      const std::string joint_name = prefix + std::string(t1::JOINTS[static_cast<std::size_t>(j)].readable);
      const int joint = mj_name2id(_model.get(), mjOBJ_JOINT, joint_name.c_str());
      if (joint < 0) throw PhysicsFailure("joint " + joint_name + " missing from the scene");
      robot.joint_qpos[static_cast<std::size_t>(j)] = _model->jnt_qposadr[joint];
      robot.joint_dof[static_cast<std::size_t>(j)] = _model->jnt_dofadr[joint];
      if (j == 0) robot.first_actuator = mj_name2id(_model.get(), mjOBJ_ACTUATOR, (joint_name + "_position").c_str());
    }
    for (int g = 0; g < m->ngeom; ++g) {
      if (m->geom_bodyid[g] == robot.left_foot_body) robot.left_sole_geom = g;
      if (m->geom_bodyid[g] == robot.right_foot_body) robot.right_sole_geom = g;
    }
    if (robot.left_sole_geom < 0 || robot.right_sole_geom < 0)
      throw PhysicsFailure("robot " + robot_text(name) + " has no sole in the scene");
    robots.push_back(robot);
  }

  apply_commands();
  mj_forward(_model.get(), _data.get());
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
  mjModel* m = _model.get();
  mjData* d = _data.get();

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
  mjtNum* root = _data->qpos + robots[static_cast<std::size_t>(r)].root_qpos;
  root[0] = x;
  root[1] = y;
  root[2] = z;
  for (int i = 0; i < 4; ++i) root[3 + i] = q[i];
}

void PhysicsWorld::beam(int r, double x, double y, double heading) {
  _place_trunk(r, x, y, BEAM_HEIGHT, heading, Eigen::Vector4d(1, 0, 0, 0), "beamed to");
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjData* d = _data.get();
  std::fill_n(d->qvel + robot.root_dof, 6, 0.0);
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    d->qpos[robot.joint_qpos[j]] = 0;
    d->qvel[robot.joint_dof[j]] = 0;
  }
  mj_kinematics(_model.get(), d);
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
  const mjData* d = _data.get();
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
  mjData* d = _data.get();
  Eigen::Map<Eigen::Vector3d>(d->qvel + robot.root_dof) = Rz(heading) * state.velocity;
  Eigen::Map<Eigen::Vector3d>(d->qvel + robot.root_dof + 3) = state.angular_velocity;
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    d->qpos[robot.joint_qpos[j]] = std::clamp(state.joint_angle[j], t1::JOINTS[j].lower, t1::JOINTS[j].upper);
    d->qvel[robot.joint_dof[j]] = state.joint_speed[j];
  }
  mj_kinematics(_model.get(), d);
}

void PhysicsWorld::place_ball(const Eigen::Vector3d& pos, const Eigen::Vector3d& vel) {
  if (!pos.allFinite() || !vel.allFinite())
    throw PhysicsFailure("ball placed at a position or speed that is not finite");
  mjData* d = _data.get();
  mjtNum* qpos = d->qpos + _ball_qpos;
  mjtNum* qvel = d->qvel + _ball_dof;
  for (int i = 0; i < 3; ++i) {
    qpos[i] = pos[i];
    qvel[i] = vel[i];
    qvel[3 + i] = 0;
  }
  qpos[3] = 1;
  qpos[4] = qpos[5] = qpos[6] = 0;
  mj_kinematics(_model.get(), d);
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
  mjModel* m = _model.get();
  mjData* d = _data.get();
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
  mjModel* m = _model.get();
  mjData* d = _data.get();
  apply_commands();
  for (PhysicsRobot& robot : robots) {
    if (robot.shove_cycles > 0)
      --robot.shove_cycles;
    else
      std::fill_n(d->xfrc_applied + 6 * robot.trunk_body, 6, 0.0);
  }
  last_warning.clear();
  _ball_touches.clear();
  for (int i = 0; i < steps_per_cycle; ++i) {
    mj_step(m, d);
    _add_ball_touches(_ball_touches);
  }
  for (std::size_t r = 0; r < robots.size(); ++r)
    if (robots[r].parked) _hold_parked(static_cast<int>(r));
  // positions of bodies and sites for the state after the last step
  mj_kinematics(m, d);
  for (int w = 0; w < mjNWARNING; ++w) {
    if (d->warning[w].number > 0) {
      throw PhysicsFailure("physics at " + number_text(d->time) +
                           " s: " + std::string(WARNING_TEXT[static_cast<std::size_t>(w)]) + " (" + last_warning + ")");
    }
  }
}

double PhysicsWorld::time() const { return _data->time; }

RobotSensors PhysicsWorld::sensors(int r) const {
  _check_robot(r);
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  const mjData* d = _data.get();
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

Eigen::Vector3d PhysicsWorld::ball_pos() const { return Eigen::Map<const Eigen::Vector3d>(_data->qpos + _ball_qpos); }

Eigen::Vector3d PhysicsWorld::ball_vel() const { return Eigen::Map<const Eigen::Vector3d>(_data->qvel + _ball_dof); }

double PhysicsWorld::robot_mass(int r) const {
  _check_robot(r);
  const mjModel* m = _model.get();
  double mass = 0;
  for (int b = 0; b < m->nbody; ++b) {
    if (m->body_rootid[b] == robots[static_cast<std::size_t>(r)].trunk_body) mass += m->body_mass[b];
  }
  return mass;
}

double PhysicsWorld::joint_torque(int r, int j) const {
  _check_robot(r);
  _check_joint(j);
  return _data->qfrc_actuator[robots[static_cast<std::size_t>(r)].joint_dof[static_cast<std::size_t>(j)]];
}

std::string mujoco_warning_text() { return last_warning; }

void PhysicsWorld::park(int r) {
  _check_robot(r);
  PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  robot.parked = true;
  robot.commands.fill(JointCommand{});
  _set_in_play(r, false);
  _hold_parked(r);
  mj_kinematics(_model.get(), _data.get());
}

void PhysicsWorld::unpark(int r, double x, double y, double heading) {
  _check_robot(r);
  PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  if (!robot.parked) throw PhysicsFailure("robot " + robot_text(robot.name) + " brought back but not parked");
  beam(r, x, y, heading);
  robot.parked = false;
  robot.commands.fill(DEFAULT_JOINT_COMMAND);
  _set_in_play(r, true);
  apply_commands();
  _forward_keeping_readings(r);
}

void PhysicsWorld::_hold_parked(int r) {
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjData* d = _data.get();
  mjtNum* root = d->qpos + robot.root_qpos;
  root[0] = PARK_DISTANCE + 3.0 * r;
  root[1] = PARK_DISTANCE;
  root[2] = BEAM_HEIGHT;
  root[3] = 1;
  root[4] = root[5] = root[6] = 0;
  std::fill_n(d->qvel + robot.root_dof, 6, 0.0);
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    d->qpos[robot.joint_qpos[j]] = 0;
    d->qvel[robot.joint_dof[j]] = 0;
  }
}

void PhysicsWorld::_set_in_play(int r, bool in_play) {
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjModel* m = _model.get();
  for (int g = 0; g < m->ngeom; ++g) {
    if (m->body_rootid[m->geom_bodyid[g]] != robot.trunk_body) continue;
    m->geom_contype[g] = in_play ? _geom_contype[static_cast<std::size_t>(g)] : 0;
    m->geom_conaffinity[g] = in_play ? _geom_conaffinity[static_cast<std::size_t>(g)] : 0;
  }
  for (int b = 0; b < m->nbody; ++b) {
    if (m->body_rootid[b] != robot.trunk_body) continue;
    m->body_contype[b] = in_play ? _body_contype[static_cast<std::size_t>(b)] : 0;
    m->body_conaffinity[b] = in_play ? _body_conaffinity[static_cast<std::size_t>(b)] : 0;
  }
  const auto set_dof = [&](int dof) {
    m->dof_frictionloss[dof] = in_play ? _dof_frictionloss[static_cast<std::size_t>(dof)] : 0.0;
  };
  for (int k = 0; k < 6; ++k) set_dof(robot.root_dof + k);
  for (int dof : robot.joint_dof) set_dof(dof);
}

void PhysicsWorld::_forward_keeping_readings(int r) {
  mjData* d = _data.get();
  std::vector<std::array<mjtNum, 3>> readings(robots.size());
  for (std::size_t k = 0; k < robots.size(); ++k)
    std::copy_n(d->sensordata + robots[k].acc_address, 3, readings[k].begin());
  mj_forward(_model.get(), d);
  for (std::size_t k = 0; k < robots.size(); ++k)
    if (static_cast<int>(k) != r) std::copy_n(readings[k].begin(), 3, d->sensordata + robots[k].acc_address);
}

void PhysicsWorld::carry_over(const PhysicsWorld& from, std::span<const std::pair<int, int>> robot_pairs) {
  const mjData* d0 = from._data.get();
  mjData* d1 = _data.get();
  const auto copy = [](const mjtNum* source, mjtNum* target, int n) { std::copy_n(source, n, target); };
  d1->time = d0->time;
  // the ball: free joint, 7 position numbers (x y z and a quaternion), 6 speeds
  copy(d0->qpos + from._ball_qpos, d1->qpos + _ball_qpos, 7);
  copy(d0->qvel + from._ball_dof, d1->qvel + _ball_dof, 6);
  copy(d0->qacc_warmstart + from._ball_dof, d1->qacc_warmstart + _ball_dof, 6);
  for (const auto& [to_index, from_index] : robot_pairs) {
    _check_robot(to_index);
    from._check_robot(from_index);
    const PhysicsRobot& source = from.robots[static_cast<std::size_t>(from_index)];
    PhysicsRobot& target = robots[static_cast<std::size_t>(to_index)];
    copy(d0->qpos + source.root_qpos, d1->qpos + target.root_qpos, 7);
    copy(d0->qvel + source.root_dof, d1->qvel + target.root_dof, 6);
    copy(d0->qacc_warmstart + source.root_dof, d1->qacc_warmstart + target.root_dof, 6);
    for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
      d1->qpos[target.joint_qpos[j]] = d0->qpos[source.joint_qpos[j]];
      d1->qvel[target.joint_dof[j]] = d0->qvel[source.joint_dof[j]];
      d1->qacc_warmstart[target.joint_dof[j]] = d0->qacc_warmstart[source.joint_dof[j]];
    }
    target.commands = source.commands;
    target.parked = source.parked;
    if (target.parked) _set_in_play(to_index, false);
  }
  // positions of bodies and sites for the state carried over; the accelerometers keep what they read in the last
  // physics step
  apply_commands();
  mj_forward(_model.get(), d1);
  for (const auto& [to_index, from_index] : robot_pairs)
    copy(d0->sensordata + from.robots[static_cast<std::size_t>(from_index)].acc_address,
         d1->sensordata + robots[static_cast<std::size_t>(to_index)].acc_address, 3);
}

std::vector<int> PhysicsWorld::robots_touching_ball() const {
  std::vector<int> touching = _ball_touches;
  _add_ball_touches(touching);
  return touching;
}

void PhysicsWorld::_add_ball_touches(std::vector<int>& touching) const {
  const mjModel* m = _model.get();
  const mjData* d = _data.get();
  for (int c = 0; c < d->ncon; ++c) {
    const int body1 = m->geom_bodyid[d->contact[c].geom1];
    const int body2 = m->geom_bodyid[d->contact[c].geom2];
    if (body1 != _ball_body && body2 != _ball_body) continue;
    const int root = m->body_rootid[body1 == _ball_body ? body2 : body1];
    for (std::size_t k = 0; k < robots.size(); ++k)
      if (robots[k].trunk_body == root && std::find(touching.begin(), touching.end(), k) == touching.end())
        touching.push_back(static_cast<int>(k));
  }
}

int PhysicsWorld::_body_id(int r, int b) const {
  _check_robot(r);
  if (b < 0 || b >= static_cast<int>(T1_BODIES.size()))
    throw PhysicsFailure("body index " + std::to_string(b) + ", should be 0 to " +
                         std::to_string(T1_BODIES.size() - 1));
  const std::string name =
      robot_prefix(robots[static_cast<std::size_t>(r)].name) + std::string(T1_BODIES[static_cast<std::size_t>(b)].name);
  const int body = mj_name2id(_model.get(), mjOBJ_BODY, name.c_str());
  if (body < 0) throw PhysicsFailure("body " + name + " missing from the scene");
  return body;
}

Eigen::Vector3d PhysicsWorld::body_position(int r, int b) const {
  return Eigen::Map<const Eigen::Vector3d>(_data->xpos + 3 * _body_id(r, b));
}

Eigen::Vector3d PhysicsWorld::trunk_velocity(int r) const {
  _check_robot(r);
  return Eigen::Map<const Eigen::Vector3d>(_data->qvel + robots[static_cast<std::size_t>(r)].root_dof);
}

namespace {

// throws PhysicsFailure naming what was set unless every component of v is finite
void check_finite(const Eigen::Vector3d& v, std::string_view what) {
  if (!v.allFinite())
    throw PhysicsFailure(std::string(what) + " (" + number_text(v.x()) + ", " + number_text(v.y()) + ", " +
                         number_text(v.z()) + ") is not finite");
}

}  // namespace

void PhysicsWorld::set_trunk_velocity(int r, const Eigen::Vector3d& velocity) {
  _check_robot(r);
  check_finite(velocity, "trunk velocity");
  Eigen::Map<Eigen::Vector3d>(_data->qvel + robots[static_cast<std::size_t>(r)].root_dof) = velocity;
}

void PhysicsWorld::set_trunk_turn_rate(int r, const Eigen::Vector3d& rate) {
  _check_robot(r);
  check_finite(rate, "trunk turn rate");
  Eigen::Map<Eigen::Vector3d>(_data->qvel + robots[static_cast<std::size_t>(r)].root_dof + 3) = rate;
}

void PhysicsWorld::shove_trunk(int r, const Eigen::Vector3d& force, int cycles) {
  _check_robot(r);
  check_finite(force, "shove force");
  if (cycles < 0) throw PhysicsFailure("shove of " + std::to_string(cycles) + " cycles, should be 0 or more");
  PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  mjtNum* applied = _data->xfrc_applied + 6 * robot.trunk_body;
  std::fill_n(applied, 6, 0.0);
  if (cycles > 0) std::copy_n(force.data(), 3, applied);
  robot.shove_cycles = cycles;
}

Eigen::Vector3d PhysicsWorld::trunk_force(int r) const {
  _check_robot(r);
  return Eigen::Map<const Eigen::Vector3d>(_data->xfrc_applied + 6 * robots[static_cast<std::size_t>(r)].trunk_body);
}

void PhysicsWorld::set_soles_gliding(int r, bool gliding) {
  _check_robot(r);
  // a robot's shapes have priority over the floor (the scene's class of the robot), so that a sole's own contact
  // dimension holds there: 1 for gliding, along the normal only
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  for (const int g : {robot.left_sole_geom, robot.right_sole_geom})
    _model->geom_condim[g] = gliding ? 1 : _geom_condim[static_cast<std::size_t>(g)];
}

std::array<FootState, 2> PhysicsWorld::feet(int r) const {
  _check_robot(r);
  const PhysicsRobot& robot = robots[static_cast<std::size_t>(r)];
  const mjModel* m = _model.get();
  const mjData* d = _data.get();
  std::array<FootState, 2> feet;
  const std::array<std::pair<int, int>, 2> foot = {
      {{robot.left_foot_body, robot.left_sole_geom}, {robot.right_foot_body, robot.right_sole_geom}}};
  for (std::size_t k = 0; k < 2; ++k) {
    const auto [body, sole] = foot[k];
    FootState& f = feet[k];
    for (int c = 0; c < d->ncon && !f.touching; ++c)
      f.touching = d->contact[c].geom1 == sole || d->contact[c].geom2 == sole;
    f.sole_height = geom_lowest_z(m, d, sole);
    f.position = Eigen::Map<const Eigen::Vector3d>(d->xpos + 3 * body);
    f.rotation = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(d->xmat + 9 * body);
    // rotational first, then linear, in the field frame
    std::array<mjtNum, 6> velocity{};
    mj_objectVelocity(m, d, mjOBJ_BODY, body, velocity.data(), 0);
    f.velocity = Eigen::Map<const Eigen::Vector3d>(velocity.data() + 3);
  }
  return feet;
}

bool PhysicsWorld::touches_another_robot(int r) const {
  _check_robot(r);
  const mjModel* m = _model.get();
  const mjData* d = _data.get();
  const int me = robots[static_cast<std::size_t>(r)].trunk_body;
  const auto is_robot = [&](int root) {
    return std::any_of(robots.begin(), robots.end(),
                       [&](const PhysicsRobot& robot) { return robot.trunk_body == root; });
  };
  for (int c = 0; c < d->ncon; ++c) {
    const int a = m->body_rootid[m->geom_bodyid[d->contact[c].geom1]];
    const int b = m->body_rootid[m->geom_bodyid[d->contact[c].geom2]];
    if ((a == me && b != me && is_robot(b)) || (b == me && a != me && is_robot(a))) return true;
  }
  return false;
}

Eigen::Matrix3d PhysicsWorld::body_rotation(int r, int b) const {
  return Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(_data->xmat + 9 * _body_id(r, b));
}

std::pair<Eigen::Vector3d, Eigen::Matrix3d> PhysicsWorld::camera_pose(int r) const {
  _check_robot(r);
  const int site = robots[static_cast<std::size_t>(r)].camera_site;
  return {Eigen::Map<const Eigen::Vector3d>(_data->site_xpos + 3 * site),
          Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(_data->site_xmat + 9 * site)};
}

void PhysicsWorld::use_threads(int n) {
  if (n < 1 || n > MAX_THREADS)
    throw PhysicsFailure("physics threads " + std::to_string(n) + ", should be 1 to " + std::to_string(MAX_THREADS));
  if (_thread_pool) throw PhysicsFailure("the physics threads are set once for a world");
  if (n == 1) return;
  _thread_pool.reset(mju_threadPoolCreate(static_cast<std::size_t>(n)));
  if (!_thread_pool) throw PhysicsFailure("MuJoCo could not start " + std::to_string(n) + " physics threads");
  mju_bindThreadPool(_data.get(), _thread_pool.get());
}

std::vector<std::string> PhysicsWorld::warnings() const {
  std::vector<std::string> texts;
  for (int w = 0; w < mjNWARNING; ++w) {
    const int count = _data->warning[w].number;
    if (count > 0)
      texts.push_back(std::string(WARNING_TEXT[static_cast<std::size_t>(w)]) + ": " + std::to_string(count));
  }
  return texts;
}

}  // namespace sim
