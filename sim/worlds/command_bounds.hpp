// The joint commands every world takes: what a client sends, bounded to numbers the world can hold, so that
// every state, message and record stays finite whatever the client sent.
#pragma once

#include "sim/worlds/physics/robot_io.hpp"

namespace sim {

// largest gain a command keeps; larger ones are cut to it [N·m/rad, N·m·s/rad]
inline constexpr double MAX_GAIN = 1e4;
// largest target angle, target speed and added torque a command keeps [rad, rad/s, N·m]
inline constexpr double MAX_COMMAND_VALUE = 1e6;

// the command a world holds for a command sent: negative gains count as zero, values beyond MAX_GAIN or
// MAX_COMMAND_VALUE (also the infinities a conversion of a huge number gives) are cut to them, NaN counts as zero
JointCommand bounded_joint_command(const JointCommand& command);

// v cut into [low, high]; NaN, which no finite input converts to, counts as zero
double bounded(double v, double low, double high);

}  // namespace sim
