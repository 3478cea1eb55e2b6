// Physical tables of our own model of the 23-joint humanoid "T1": bodies, collision shapes, joint dynamics
// and contacts. The joints themselves (names, axes, ranges, force limits, default pose) are t1::JOINTS.
#pragma once

#include <array>
#include <string_view>

namespace sim {

// Frames: every body frame has x forward, y left, z up when the robot stands with all joints at zero.
// Units: m, kg, kg·m², rad, N·m, rad/s. Each body but the trunk hangs on exactly one hinge joint at its
// origin; body k + 1 carries joint k (t1::JOINTS[k]), so the body order is the joint order of the program.

// collision shape of one body, in the body frame
enum class Shape { NONE, BOX, SPHERE, CAPSULE_Y, CAPSULE_Z };

struct T1Body {
  std::string_view name;
  int parent;                     // index in T1_BODIES, -1 for the free trunk
  std::array<double, 3> pos;      // origin in the parent frame [m]
  double mass;                    // [kg]
  std::array<double, 3> com;      // centre of mass in the body frame [m]
  std::array<double, 3> inertia;  // diagonal inertia about the centre of mass, body axes [kg·m²]
  Shape shape;
  std::array<double, 3> shape_pos;   // centre of the shape in the body frame [m]
  std::array<double, 3> shape_size;  // box: half-sizes; sphere: radius; capsule: radius, half-length [m]
};

inline constexpr int T1_BODY_COUNT = 24;
// index of the trunk in T1_BODIES
inline constexpr int T1_TRUNK = 0;
// index of the head (pitch link) in T1_BODIES
inline constexpr int T1_HEAD = 2;
// indices in T1_BODIES of the leg bodies whose shapes touch without a joint between them
inline constexpr int T1_HIP_ROLL_L = 13;
inline constexpr int T1_SHANK_L = 15;
inline constexpr int T1_FOOT_L = 17;
inline constexpr int T1_HIP_ROLL_R = 19;
inline constexpr int T1_SHANK_R = 21;
inline constexpr int T1_FOOT_R = 23;

// The long links list their inertia in body axes: the small moment lies about their long axis
// (y for the arm links, z for thigh and shank).
inline constexpr std::array<T1Body, T1_BODY_COUNT> T1_BODIES = {{
    {"Trunk",
     -1,
     {0, 0, 0},
     11.7,
     {0.0551, 0, 0.1051},
     {0.0915, 0.0768, 0.0556},
     Shape::BOX,
     {0.06, 0, 0.12},
     {0.075, 0.1, 0.15}},
    {"H1",
     0,
     {0.0625, 0, 0.243},
     0.444,
     {-0.0005, -0.0014, 0.0574},
     {0.000242, 0.000224, 0.000150},
     Shape::NONE,
     {},
     {}},
    {"H2",
     1,
     {0, 0, 0.06185},
     0.631,
     {0.0078, 0.0013, 0.0986},
     {0.00204, 0.00192, 0.00172},
     Shape::SPHERE,
     {0.01, 0, 0.11},
     {0.08, 0, 0}},
    {"AL1", 0, {0.0575, 0.1063, 0.219}, 0.53, {-0.0007, 0.0450, 0}, {0.00137, 0.00129, 0.00029}, Shape::NONE, {}, {}},
    {"AL2", 3, {0, 0.047, 0}, 0.16, {0.0039, 0.0380, 0}, {0.00040, 0.00035, 0.00018}, Shape::NONE, {}, {}},
    {"AL3",
     4,
     {0.00025, 0.0605, 0},
     1.02,
     {0, 0.0854, -0.0001},
     {0.01287, 0.00062, 0.01280},
     Shape::CAPSULE_Y,
     {0, 0.05, 0},
     {0.03, 0.075, 0}},
    {"left_hand",
     5,
     {0, 0.1471, 0},
     0.327,
     {-0.0001, 0.1096, 0.0006},
     {0.00816, 0.00021, 0.00813},
     Shape::CAPSULE_Y,
     {0, 0.13, 0},
     {0.03, 0.0875, 0}},
    {"AR1", 0, {0.0575, -0.1063, 0.219}, 0.53, {-0.0007, -0.0450, 0}, {0.00137, 0.00129, 0.00029}, Shape::NONE, {}, {}},
    {"AR2", 7, {0, -0.047, 0}, 0.16, {0.0039, -0.0380, 0}, {0.00040, 0.00035, 0.00018}, Shape::NONE, {}, {}},
    {"AR3",
     8,
     {0.00025, -0.0605, 0},
     1.02,
     {0, -0.0854, -0.0001},
     {0.01287, 0.00062, 0.01280},
     Shape::CAPSULE_Y,
     {0, -0.05, 0},
     {0.03, 0.075, 0}},
    {"right_hand",
     9,
     {0, -0.1471, 0},
     0.327,
     {-0.0001, -0.1096, 0.0006},
     {0.00816, 0.00021, 0.00813},
     Shape::CAPSULE_Y,
     {0, -0.13, 0},
     {0.03, 0.0875, 0}},
    {"Waist", 0, {0.0625, 0, -0.1155}, 2.581, {0.0023, 0, 0.0073}, {0.00537, 0.00530, 0.00474}, Shape::NONE, {}, {}},
    {"Hip_Pitch_L",
     11,
     {0, 0.106, 0},
     1.021,
     {0.0005, -0.0073, -0.0181},
     {0.00181, 0.00146, 0.00125},
     Shape::NONE,
     {},
     {}},
    {"Hip_Roll_L",
     12,
     {0, 0, -0.02},
     0.385,
     {0.0011, 0, -0.0538},
     {0.00174, 0.00152, 0.00051},
     Shape::CAPSULE_Z,
     {0, 0, -0.08},
     {0.05, 0.08, 0}},
    {"Hip_Yaw_L", 13, {0, 0, -0.081854}, 2.17, {-0.0072, 0, -0.0892}, {0.0257, 0.0253, 0.0026}, Shape::NONE, {}, {}},
    {"Shank_L",
     14,
     {-0.014, 0, -0.134},
     1.73,
     {-0.0060, 0, -0.1234},
     {0.0347, 0.0345, 0.0019},
     Shape::CAPSULE_Z,
     {0, 0, -0.12},
     {0.05, 0.075, 0}},
    {"Ankle_Cross_L",
     15,
     {0, 0, -0.28},
     0.073,
     {-0.0037, 0, -0.0080},
     {0.000029, 0.000026, 0.000011},
     Shape::NONE,
     {},
     {}},
    {"left_foot",
     16,
     {0, 0.00025, -0.012},
     0.685,
     {-0.0002, 0, -0.0091},
     {0.00270, 0.00239, 0.00219},
     Shape::BOX,
     {0.01, 0, -0.015},
     {0.1115, 0.05, 0.015}},
    {"Hip_Pitch_R",
     11,
     {0, -0.106, 0},
     1.021,
     {0.0005, 0.0073, -0.0181},
     {0.00181, 0.00146, 0.00125},
     Shape::NONE,
     {},
     {}},
    {"Hip_Roll_R",
     18,
     {0, 0, -0.02},
     0.385,
     {0.0011, 0, -0.0538},
     {0.00174, 0.00152, 0.00051},
     Shape::CAPSULE_Z,
     {0, 0, -0.08},
     {0.05, 0.08, 0}},
    {"Hip_Yaw_R", 19, {0, 0, -0.081854}, 2.17, {-0.0072, 0, -0.0892}, {0.0257, 0.0253, 0.0026}, Shape::NONE, {}, {}},
    {"Shank_R",
     20,
     {-0.014, 0, -0.134},
     1.79,
     {-0.0060, 0, -0.1234},
     {0.0347, 0.0345, 0.0019},
     Shape::CAPSULE_Z,
     {0, 0, -0.12},
     {0.05, 0.075, 0}},
    {"Ankle_Cross_R",
     21,
     {0, 0, -0.28},
     0.073,
     {-0.0037, 0, -0.0080},
     {0.000029, 0.000026, 0.000011},
     Shape::NONE,
     {},
     {}},
    {"right_foot",
     22,
     {0, -0.00025, -0.012},
     0.685,
     {-0.0002, 0, -0.0091},
     {0.00270, 0.00239, 0.00219},
     Shape::BOX,
     {0.01, 0, -0.015},
     {0.1115, 0.05, 0.015}},
}};

// joint dynamics of every hinge
inline constexpr double T1_JOINT_DAMPING = 0.01;      // [N·m·s/rad]
inline constexpr double T1_JOINT_ARMATURE = 0.01;     // [kg·m²]
inline constexpr double T1_JOINT_FRICTIONLOSS = 0.1;  // [N·m]

// contact of the robot's shapes: sliding, torsional and rolling friction; priority 1 makes it the one used
inline constexpr std::array<double, 3> T1_FRICTION = {1.0, 0.01, 0.005};
// impedance of the foot boxes' contacts (dmin, dmax, width [m]): softer than the default
inline constexpr std::array<double, 3> T1_FOOT_SOLIMP = {0.015, 1, 0.015};

}  // namespace sim
