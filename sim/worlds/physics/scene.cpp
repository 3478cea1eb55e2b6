#include "sim/worlds/physics/scene.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string_view>

#include "represetations/t1_body.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/field/field.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "sim/worlds/physics/t1_model.hpp"

namespace sim {

namespace {

constexpr std::array<std::string_view, 2> TEAM_RGBA = {"0.15 0.3 0.85 1", "0.85 0.2 0.15 1"};
constexpr std::string_view GOAL_RGBA = "0.95 0.95 0.95 1";
constexpr std::string_view NET_RGBA = "0.9 0.9 0.9 0.3";

// the ball: friction (sliding, torsional, rolling), and a stiff, lightly damped contact that bounces
constexpr std::string_view BALL_FRICTION = "0.4 0.01 0.01";
constexpr std::string_view BALL_SOLREF = "-5000 -20";  // stiffness, damping

// append a double as the shortest text that reads back to it
void put(std::string& out, double value) {
  std::array<char, 32> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), end);
}

void put3(std::string& out, double x, double y, double z) {
  put(out, x);
  out += ' ';
  put(out, y);
  out += ' ';
  put(out, z);
}

void put3(std::string& out, const std::array<double, 3>& v) { put3(out, v[0], v[1], v[2]); }

void put_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(2 * depth), ' '); }

// a static box of the goal, centre and half-sizes in the field frame
void put_box(std::string& out, const std::string& name, const std::array<double, 3>& pos,
             const std::array<double, 3>& half, std::string_view rgba) {
  out += "    <geom name=\"" + name + "\" type=\"box\" pos=\"";
  put3(out, pos);
  out += "\" size=\"";
  put3(out, half);
  out += "\" rgba=\"";
  out += rgba;
  out += "\"/>\n";
}

// a static cylinder of the goal between two points of the field frame
void put_cylinder(std::string& out, const std::string& name, const std::array<double, 3>& from,
                  const std::array<double, 3>& to) {
  out += "    <geom name=\"" + name + "\" type=\"cylinder\" fromto=\"";
  put3(out, from);
  out += ' ';
  put3(out, to);
  out += "\" size=\"";
  put(out, GOAL_POST_RADIUS);
  out += "\" rgba=\"";
  out += GOAL_RGBA;
  out += "\"/>\n";
}

// posts on the goal line x = side × GOAL_LINE_X at y = ±GOAL_HALF_WIDTH, the crossbar on their tops, and
// the net behind: top, back and two sides, GOAL_DEPTH deep
void put_goal(std::string& out, int side) {
  const std::string name = side < 0 ? "goal_left_" : "goal_right_";
  constexpr double t = NET_HALF_THICKNESS;
  const double x_line = side * GOAL_LINE_X;
  const double x_mid = side * (GOAL_LINE_X + GOAL_DEPTH / 2);
  for (int s : {-1, 1}) {
    const std::string which = s < 0 ? "right" : "left";
    put_cylinder(out, name + "post_" + which, {x_line, s * GOAL_HALF_WIDTH, 0},
                 {x_line, s * GOAL_HALF_WIDTH, GOAL_HEIGHT});
    put_box(out, name + "net_" + which, {x_mid, s * (GOAL_HALF_WIDTH + t), GOAL_HEIGHT / 2},
            {GOAL_DEPTH / 2, t, GOAL_HEIGHT / 2}, NET_RGBA);
  }
  put_cylinder(out, name + "crossbar", {x_line, -GOAL_HALF_WIDTH, GOAL_HEIGHT}, {x_line, GOAL_HALF_WIDTH, GOAL_HEIGHT});
  put_box(out, name + "net_back", {side * (GOAL_LINE_X + GOAL_DEPTH + t), 0, GOAL_HEIGHT / 2},
          {t, GOAL_HALF_WIDTH + 2 * t, GOAL_HEIGHT / 2}, NET_RGBA);
  put_box(out, name + "net_top", {x_mid, 0, GOAL_HEIGHT + t}, {GOAL_DEPTH / 2, GOAL_HALF_WIDTH + 2 * t, t}, NET_RGBA);
}

// collision geom of a body, or nothing; friction and priority come from the robot's default class
void put_shape(std::string& out, int b, std::string_view rgba, int depth) {
  const T1Body& body = T1_BODIES[static_cast<std::size_t>(b)];
  if (body.shape == Shape::NONE) return;
  put_indent(out, depth);
  const auto& p = body.shape_pos;
  const auto& s = body.shape_size;
  switch (body.shape) {
    case Shape::BOX:
      out += "<geom type=\"box\" pos=\"";
      put3(out, p);
      out += "\" size=\"";
      put3(out, s);
      break;
    case Shape::SPHERE:
      out += "<geom type=\"sphere\" pos=\"";
      put3(out, p);
      out += "\" size=\"";
      put(out, s[0]);
      break;
    case Shape::CAPSULE_Y:
    case Shape::CAPSULE_Z: {
      // fromto = centre ∓ half-length along the long axis
      const int axis = body.shape == Shape::CAPSULE_Y ? 1 : 2;
      std::array<double, 3> from = p;
      std::array<double, 3> to = p;
      from[axis] -= s[1];
      to[axis] += s[1];
      out += "<geom type=\"capsule\" fromto=\"";
      put3(out, from);
      out += ' ';
      put3(out, to);
      out += "\" size=\"";
      put(out, s[0]);
      break;
    }
    case Shape::NONE:
      break;
  }
  out += '"';
  if (b == T1_FOOT_L || b == T1_FOOT_R) {
    out += " solimp=\"";
    put3(out, T1_FOOT_SOLIMP);
    out += '"';
  }
  out += " rgba=\"";
  out += rgba;
  out += "\"/>\n";
}

// body b of one robot and, depth first in table order, all bodies below it
void put_body(std::string& out, int b, const std::string& prefix, std::string_view rgba, int depth) {
  const T1Body& body = T1_BODIES[static_cast<std::size_t>(b)];
  if (b != T1_TRUNK) {
    put_indent(out, depth);
    out += "<body name=\"" + prefix + std::string(body.name) + "\" pos=\"";
    put3(out, body.pos);
    out += "\">\n";
    const t1::JointFacts& joint = t1::JOINTS[static_cast<std::size_t>(b - 1)];
    put_indent(out, depth + 1);
    out += "<joint name=\"" + prefix + std::string(joint.readable) + "\" axis=\"";
    out += joint.axis == 'x' ? "1 0 0" : joint.axis == 'y' ? "0 1 0" : "0 0 1";
    out += "\" range=\"";
    put(out, joint.lower);
    out += ' ';
    put(out, joint.upper);
    out += "\" actuatorfrcrange=\"";
    put(out, -joint.force_limit);
    out += ' ';
    put(out, joint.force_limit);
    out += "\"/>\n";
  }
  put_indent(out, depth + 1);
  out += "<inertial pos=\"";
  put3(out, body.com);
  out += "\" mass=\"";
  put(out, body.mass);
  out += "\" diaginertia=\"";
  put3(out, body.inertia);
  out += "\"/>\n";
  put_shape(out, b, rgba, depth + 1);
  if (b == T1_TRUNK) {
    put_indent(out, depth + 1);
    out += "<site name=\"" + prefix + "imu\" size=\"0.01\"/>\n";
  }
  if (b == T1_HEAD) {
    put_indent(out, depth + 1);
    out += "<site name=\"" + prefix + "camera\" pos=\"";
    put3(out, t1::p_H2_cam.x(), t1::p_H2_cam.y(), t1::p_H2_cam.z());
    out += "\" size=\"0.01\"/>\n";
  }
  for (int child = 0; child < T1_BODY_COUNT; ++child) {
    if (T1_BODIES[static_cast<std::size_t>(child)].parent == b) put_body(out, child, prefix, rgba, depth + 1);
  }
  if (b != T1_TRUNK) {
    put_indent(out, depth);
    out += "</body>\n";
  }
}

void check_robots(std::span<const RobotName> robots) {
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const RobotName& robot = robots[i];
    if (robot.team != 0 && robot.team != 1) {
      throw PhysicsFailure("robot " + std::to_string(i) + " has team " + std::to_string(robot.team) +
                           ", should be 0 or 1");
    }
    if (robot.number < 1) {
      throw PhysicsFailure("robot " + std::to_string(i) + " has number " + std::to_string(robot.number) +
                           ", should be 1 or more");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (robots[j] == robot) throw PhysicsFailure("robot " + robot_text(robot) + " appears twice in the scene");
    }
  }
}

}  // namespace

std::string robot_text(const RobotName& robot) {
  return "team " + std::to_string(robot.team) + " number " + std::to_string(robot.number);
}

std::string number_text(double value) {
  std::string text;
  put(text, value);
  return text;
}

std::string robot_prefix(const RobotName& robot) {
  std::string prefix = "t";
  prefix += std::to_string(robot.team);
  prefix += 'n';
  prefix += std::to_string(robot.number);
  prefix += '_';
  return prefix;
}

SpawnPose spawn_pose(const RobotName& robot) {
  const double side = robot.team == 0 ? -1.0 : 1.0;
  return {side * (2.0 * robot.number + 1.0), FIELD_WIDTH / 2 + FIELD_BORDER, -std::numbers::pi / 2};
}

std::string scene_mjcf(std::span<const RobotName> robots, double physics_step) {
  check_robots(robots);
  if (!(physics_step > 0 && physics_step <= 0.02)) {
    throw PhysicsFailure("physics step " + number_text(physics_step) + " s, should be above 0 and at most 0.02 s");
  }
  std::string out;
  out += "<mujoco model=\"t1_soccer\">\n";
  out += "  <compiler angle=\"radian\" autolimits=\"true\"/>\n";
  // MuJoCo's default integrator (Euler) and solver; air for the passive fluid forces
  out += "  <option timestep=\"";
  put(out, physics_step);
  out += "\" density=\"1.2\" viscosity=\"2e-5\"/>\n";
  out += "  <default>\n    <default class=\"t1\">\n      <joint damping=\"";
  put(out, T1_JOINT_DAMPING);
  out += "\" armature=\"";
  put(out, T1_JOINT_ARMATURE);
  out += "\" frictionloss=\"";
  put(out, T1_JOINT_FRICTIONLOSS);
  out += "\"/>\n      <geom friction=\"";
  put3(out, T1_FRICTION);
  out += "\" priority=\"1\"/>\n    </default>\n  </default>\n";
  out += "  <worldbody>\n";
  out += "    <light pos=\"0 0 30\" dir=\"0 0 -1\" directional=\"true\"/>\n";
  out += "    <geom name=\"floor\" type=\"plane\" size=\"";
  put3(out, GOAL_LINE_X + FIELD_BORDER, FIELD_WIDTH / 2 + FIELD_BORDER, 0.1);
  out += "\" rgba=\"0.2 0.55 0.2 1\"/>\n";
  put_goal(out, -1);
  put_goal(out, 1);

  // a solid sphere: MuJoCo takes its inertia from the geom's mass
  out += "    <body name=\"ball\" pos=\"";
  put3(out, 0, 0, BALL_RADIUS);
  out += "\">\n      <freejoint name=\"ball_free\"/>\n      <geom type=\"sphere\" size=\"";
  put(out, BALL_RADIUS);
  out += "\" mass=\"";
  put(out, BALL_MASS);
  out += "\" friction=\"";
  out += BALL_FRICTION;
  out += "\" condim=\"6\" priority=\"1\" solref=\"";
  out += BALL_SOLREF;
  out += "\" rgba=\"1 1 1 1\"/>\n    </body>\n";

  for (const RobotName& robot : robots) {
    const std::string prefix = robot_prefix(robot);
    const SpawnPose spawn = spawn_pose(robot);
    out += "    <body name=\"" + prefix + "Trunk\" childclass=\"t1\" pos=\"";
    put3(out, spawn.x, spawn.y, BEAM_HEIGHT);
    out += "\" quat=\"";
    put(out, std::cos(spawn.heading / 2));
    out += " 0 0 ";
    put(out, std::sin(spawn.heading / 2));
    out += "\">\n      <freejoint name=\"" + prefix + "root\"/>\n";
    put_body(out, T1_TRUNK, prefix, TEAM_RGBA[static_cast<std::size_t>(robot.team)], 2);
    out += "    </body>\n";
  }
  out += "  </worldbody>\n";

  // shapes that touch along a leg without a joint between them do not collide
  out += "  <contact>\n";
  for (const RobotName& robot : robots) {
    const std::string prefix = robot_prefix(robot);
    for (const auto& [a, b] : {std::pair{T1_HIP_ROLL_L, T1_SHANK_L}, std::pair{T1_SHANK_L, T1_FOOT_L},
                               std::pair{T1_HIP_ROLL_R, T1_SHANK_R}, std::pair{T1_SHANK_R, T1_FOOT_R}}) {
      out += "    <exclude body1=\"" + prefix + std::string(T1_BODIES[static_cast<std::size_t>(a)].name) +
             "\" body2=\"" + prefix + std::string(T1_BODIES[static_cast<std::size_t>(b)].name) + "\"/>\n";
    }
  }
  out += "  </contact>\n";

  // per joint: position (kp 1), velocity (kv 1) and motor, MuJoCo's default gains
  out += "  <actuator>\n";
  for (const RobotName& robot : robots) {
    const std::string prefix = robot_prefix(robot);
    for (const t1::JointFacts& joint : t1::JOINTS) {
      const std::string name = prefix + std::string(joint.readable);
      out += "    <position name=\"" + name + "_position\" joint=\"" + name + "\" kp=\"1\"/>\n";
      out += "    <velocity name=\"" + name + "_velocity\" joint=\"" + name + "\" kv=\"1\"/>\n";
      out += "    <motor name=\"" + name + "_motor\" joint=\"" + name + "\"/>\n";
    }
  }
  out += "  </actuator>\n";

  // the trunk's accelerometer at its origin
  out += "  <sensor>\n";
  for (const RobotName& robot : robots) {
    const std::string prefix = robot_prefix(robot);
    out += "    <accelerometer name=\"" + prefix + "acc\" site=\"" + prefix + "imu\"/>\n";
  }
  out += "  </sensor>\n</mujoco>\n";
  return out;
}

void write_scene_mjcf(const std::filesystem::path& path, std::span<const RobotName> robots, double physics_step) {
  const std::string text = scene_mjcf(robots, physics_step);
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) throw PhysicsFailure("cannot write the scene to " + path.string());
}

}  // namespace sim
