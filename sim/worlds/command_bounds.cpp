#include "sim/worlds/command_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace sim {

double bounded(double v, double low, double high) { return std::isnan(v) ? 0.0 : std::clamp(v, low, high); }

JointCommand bounded_joint_command(const JointCommand& c) {
  constexpr double M = MAX_COMMAND_VALUE;
  return {bounded(c.target_position, -M, M), bounded(c.target_velocity, -M, M), bounded(c.kp, 0.0, MAX_GAIN),
          bounded(c.kd, 0.0, MAX_GAIN), bounded(c.torque, -M, M)};
}

}  // namespace sim
