#include "sim/physics/scene.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string_view>

#include "sim/physics/t1_model.hpp"
#include "utils/errors.hpp"

namespace {

// Solver settings. Conjugate gradient with a loose tolerance is the fastest of MuJoCo 2.2.2's solvers
// on this scene; Euler integrates the joint damping implicitly, which keeps stiff gains stable.
constexpr int SOLVER_ITERATIONS = 30;
constexpr double SOLVER_TOLERANCE = 1e-6;
// contact list and constraint rows reserved per robot: a standing robot makes about 10 contacts,
// robots in a heap about 14 each; a contact takes 4 rows (pyramidal friction cone), each joint one
// friction-loss row and one more at its limit. MuJoCo 2.2 allocates njmax² numbers, so no more.
constexpr int CONTACTS_PER_ROBOT = 40;
constexpr int ROWS_PER_ROBOT = 160;
constexpr int CONTACTS_BASE = 20;
constexpr int ROWS_BASE = 100;

// contact mask bits: static world, ball, then one per robot; a geom collides with every bit but its own
constexpr int STATIC_BIT = 0;
constexpr int BALL_BIT = 1;
constexpr int FIRST_ROBOT_BIT = 2;

constexpr std::array<std::string_view, 2> TEAM_RGBA = {"0.15 0.3 0.85 1", "0.85 0.2 0.15 1"};

// append a double as the shortest text that reads back to it
void put(std::string& out, double value) {
  // The longest shortest-form double has 24 characters, so 32 are enough. to_chars ignores the
  // locale, so the decimal separator is a point as MJCF needs, and it writes no terminator, which
  // is why the end pointer bounds the append.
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

// contype and conaffinity of a geom whose own mask bit is bit, among bit_count bits in use
void put_masks(std::string& out, int bit, int bit_count) {
  const int all = static_cast<int>((1u << bit_count) - 1u);
  out += " contype=\"" + std::to_string(1 << bit) + "\" conaffinity=\"" + std::to_string(all & ~(1 << bit)) + "\"";
}

void put_box(std::string& out, std::string_view name, const std::array<double, 3>& pos,
             const std::array<double, 3>& half, int bit_count) {
  out += "    <geom name=\"";
  out += name;
  out += "\" type=\"box\" pos=\"";
  put3(out, pos);
  out += "\" size=\"";
  put3(out, half);
  out += "\" rgba=\"0.95 0.95 0.95 1\"";
  put_masks(out, STATIC_BIT, bit_count);
  out += "/>\n";
}

void put_cylinder(std::string& out, std::string_view name, const std::array<double, 3>& from,
                  const std::array<double, 3>& to, double radius, int bit_count) {
  out += "    <geom name=\"";
  out += name;
  out += "\" type=\"cylinder\" fromto=\"";
  put3(out, from);
  out += ' ';
  put3(out, to);
  out += "\" size=\"";
  put(out, radius);
  out += "\" rgba=\"0.95 0.95 0.95 1\"";
  put_masks(out, STATIC_BIT, bit_count);
  out += "/>\n";
}

// posts, crossbar, back wall, side walls and roof of the goal behind the line x = side × FIELD_HALF_LENGTH
void put_goal(std::string& out, int side, int bit_count) {
  const std::string name = side < 0 ? "goal_left_" : "goal_right_";
  constexpr double r = GOAL_POST_RADIUS;
  constexpr double wall = 0.01;  // half thickness of the walls
  const double x_post = side * (FIELD_HALF_LENGTH + r);
  const double y_post = GOAL_HALF_WIDTH + r;
  const double x_mid = side * (FIELD_HALF_LENGTH + GOAL_DEPTH / 2);
  for (int s : {-1, 1}) {
    put_cylinder(out, name + (s < 0 ? "post_right" : "post_left"), {x_post, s * y_post, 0},
                 {x_post, s * y_post, GOAL_HEIGHT + 2 * r}, r, bit_count);
    put_box(out, name + (s < 0 ? "side_right" : "side_left"), {x_mid, s * (GOAL_HALF_WIDTH + wall), GOAL_HEIGHT / 2},
            {GOAL_DEPTH / 2, wall, GOAL_HEIGHT / 2}, bit_count);
  }
  put_cylinder(out, name + "crossbar", {x_post, -y_post, GOAL_HEIGHT + r}, {x_post, y_post, GOAL_HEIGHT + r}, r,
               bit_count);
  put_box(out, name + "back", {side * (FIELD_HALF_LENGTH + GOAL_DEPTH + wall), 0, GOAL_HEIGHT / 2},
          {wall, GOAL_HALF_WIDTH, GOAL_HEIGHT / 2}, bit_count);
  put_box(out, name + "roof", {x_mid, 0, GOAL_HEIGHT + wall}, {GOAL_DEPTH / 2, GOAL_HALF_WIDTH, wall}, bit_count);
}

// Two spaces per level, for readers of the text only; XML nesting comes from the tags.
void put_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(2 * depth), ' '); }

// collision geom of body b, or nothing
void put_shape(std::string& out, const T1Body& body, std::string_view rgba, int bit, int bit_count, int depth) {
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
    case Shape::CYLINDER_Y:
    case Shape::CYLINDER_Z: {
      // fromto = centre ∓ half-length along the long axis
      const int axis = body.shape == Shape::CYLINDER_Y ? 1 : 2;
      std::array<double, 3> from = p;
      std::array<double, 3> to = p;
      from[axis] -= s[1];
      to[axis] += s[1];
      out += "<geom type=\"cylinder\" fromto=\"";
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
  out += "\" rgba=\"";
  out += rgba;
  out += '"';
  put_masks(out, bit, bit_count);
  out += "/>\n";
}

// body b of one robot and, depth first in table order, all bodies below it
void put_body(std::string& out, int b, const std::string& prefix, std::string_view rgba, int bit, int bit_count,
              int depth) {
  const T1Body& body = T1_BODIES[static_cast<std::size_t>(b)];
  if (b != T1_TRUNK) {
    put_indent(out, depth);
    out += "<body name=\"" + prefix + std::string(body.name) + "\" pos=\"";
    put3(out, body.pos);
    out += "\">\n";
    const T1Joint& joint = T1_JOINTS[static_cast<std::size_t>(b - 1)];
    put_indent(out, depth + 1);
    out += "<joint name=\"" + prefix + std::string(joint.name) + "\" axis=\"";
    out += joint.axis == 'x' ? "1 0 0" : joint.axis == 'y' ? "0 1 0" : "0 0 1";
    out += "\" range=\"";
    put(out, joint.lower);
    out += ' ';
    put(out, joint.upper);
    // the free joints of trunk and ball have neither
    out += "\" armature=\"";
    put(out, T1_JOINT_ARMATURE);
    out += "\" frictionloss=\"";
    put(out, T1_JOINT_FRICTIONLOSS);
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
  put_shape(out, body, rgba, bit, bit_count, depth + 1);
  if (b == T1_HEAD) {
    put_indent(out, depth + 1);
    out += "<site name=\"" + prefix + "camera\" pos=\"";
    put3(out, T1_CAMERA_POS);
    out += "\" size=\"0.01\"/>\n";
  }
  for (int child = 0; child < T1_BODY_COUNT; ++child) {
    if (T1_BODIES[static_cast<std::size_t>(child)].parent == b) put_body(out, child, prefix, rgba, bit, bit_count, depth + 1);
  }
  if (b != T1_TRUNK) {
    put_indent(out, depth);
    out += "</body>\n";
  }
}

void check_robots(std::span<const RobotId> robots) {
  if (robots.size() > static_cast<std::size_t>(MAX_ROBOTS)) {
    throw PhysicsError("scene of " + std::to_string(robots.size()) + " robots, at most " +
                       std::to_string(MAX_ROBOTS) + " fit");
  }
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const RobotId& robot = robots[i];
    if (robot.team != 0 && robot.team != 1) {
      throw PhysicsError("robot " + std::to_string(i) + " has team " + std::to_string(robot.team) +
                         ", should be 0 or 1");
    }
    if (robot.number < 1) {
      throw PhysicsError("robot " + std::to_string(i) + " has number " + std::to_string(robot.number) +
                         ", should be 1 or more");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (robots[j] == robot) throw PhysicsError("robot " + robot_text(robot) + " appears twice in the scene");
    }
  }
}

}  // namespace

std::string robot_text(const RobotId& robot) {
  return "team " + std::to_string(robot.team) + " number " + std::to_string(robot.number);
}

std::string number_text(double value) {
  std::string text;
  put(text, value);
  return text;
}

// Team 0 number 3 gives "t0n3_". The closing underscore keeps number 1 ("t1n1_") from being the
// start of number 12 ("t1n12_").
std::string robot_prefix(const RobotId& robot) {
  std::string prefix = "t";
  prefix += std::to_string(robot.team);
  prefix += 'n';
  prefix += std::to_string(robot.number);
  prefix += '_';
  return prefix;
}

ParkingSpot parking_spot(const RobotId& robot) {
  const double side = robot.team == 0 ? -1.0 : 1.0;
  return {side * 1.5 * robot.number, -FIELD_HALF_WIDTH - 1.0, std::numbers::pi / 2};
}

std::string scene_mjcf(std::span<const RobotId> robots, double physics_step) {
  check_robots(robots);
  if (!(physics_step > 0 && physics_step <= 0.02)) {
    throw PhysicsError("physics step " + number_text(physics_step) + " s, should be above 0 and at most 0.02 s");
  }
  const int robot_count = static_cast<int>(robots.size());
  const int bit_count = FIRST_ROBOT_BIT + robot_count;
  std::string out;
  out += "<mujoco model=\"t1_soccer\">\n";
  out += "  <compiler angle=\"radian\" autolimits=\"true\"/>\n";
  out += "  <option timestep=\"";
  put(out, physics_step);
  out += "\" integrator=\"Euler\" solver=\"CG\" cone=\"pyramidal\" iterations=\"" +
         std::to_string(SOLVER_ITERATIONS) + "\" tolerance=\"";
  put(out, SOLVER_TOLERANCE);
  out += "\"/>\n";
  out += "  <size njmax=\"" + std::to_string(ROWS_BASE + ROWS_PER_ROBOT * robot_count) + "\" nconmax=\"" +
         std::to_string(CONTACTS_BASE + CONTACTS_PER_ROBOT * robot_count) + "\"/>\n";
  out += "  <default>\n    <geom condim=\"3\" friction=\"1 0.005 0.0001\"/>\n  </default>\n";
  out += "  <worldbody>\n";
  out += "    <light pos=\"0 0 30\" dir=\"0 0 -1\" directional=\"true\"/>\n";
  out += "    <geom name=\"floor\" type=\"plane\" size=\"";
  put3(out, FIELD_HALF_LENGTH + 5, FIELD_HALF_WIDTH + 5, 0.1);
  out += "\" rgba=\"0.2 0.55 0.2 1\"";
  put_masks(out, STATIC_BIT, bit_count);
  out += "/>\n";
  put_goal(out, -1, bit_count);
  put_goal(out, 1, bit_count);

  // hollow sphere: I = 2/3 m r²; condim 6 gives the contact a rolling friction that slows the ball down
  const double ball_inertia = 2.0 / 3.0 * BALL_MASS * BALL_RADIUS * BALL_RADIUS;
  out += "    <body name=\"ball\" pos=\"";
  put3(out, 0, 0, BALL_RADIUS);
  out += "\">\n      <joint name=\"ball_free\" type=\"free\"/>\n      <inertial pos=\"0 0 0\" mass=\"";
  put(out, BALL_MASS);
  out += "\" diaginertia=\"";
  put3(out, ball_inertia, ball_inertia, ball_inertia);
  out += "\"/>\n      <geom type=\"sphere\" size=\"";
  put(out, BALL_RADIUS);
  out += "\" condim=\"6\" friction=\"1 0.005 ";
  put(out, BALL_ROLLING_FRICTION);
  out += "\" rgba=\"1 1 1 1\"";
  put_masks(out, BALL_BIT, bit_count);
  out += "/>\n    </body>\n";

  for (int k = 0; k < robot_count; ++k) {
    const RobotId& robot = robots[static_cast<std::size_t>(k)];
    const std::string prefix = robot_prefix(robot);
    const ParkingSpot spot = parking_spot(robot);
    out += "    <body name=\"" + prefix + "Trunk\" pos=\"";
    put3(out, spot.x, spot.y, 1.0);
    out += "\" quat=\"";
    put(out, std::cos(spot.heading / 2));
    out += " 0 0 ";
    put(out, std::sin(spot.heading / 2));
    out += "\">\n      <joint name=\"" + prefix + "root\" type=\"free\"/>\n";
    put_body(out, T1_TRUNK, prefix, TEAM_RGBA[static_cast<std::size_t>(robot.team)], FIRST_ROBOT_BIT + k, bit_count, 2);
    out += "    </body>\n";
  }
  out += "  </worldbody>\n</mujoco>\n";
  return out;
}

// Goes through the same scene_mjcf as PhysicsWorld, so the file holds what would be simulated for
// these arguments. Binary mode keeps the line ends unchanged.
void write_scene_mjcf(const std::filesystem::path& path, std::span<const RobotId> robots, double physics_step) {
  const std::string text = scene_mjcf(robots, physics_step);
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Closing flushes the buffer, so the check after it sees late write errors as well as a failed
  // open.
  file.close();
  if (!file) throw PhysicsError("cannot write the scene to " + path.string());
}
