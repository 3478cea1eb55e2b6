#include "sim/game/activity.hpp"

#include <array>

#include "sim/worlds/world.hpp"

namespace sim {

std::string_view activity_of(const std::vector<Command>& commands) {
  std::array<bool, JOINT_COUNT> driven{};
  bool body_decimal_gains = false;
  bool any_body = false;
  bool any_joint = false;
  for (const Command& command : commands) {
    if (std::holds_alternative<BeamCommand>(command)) return "beam";
    const auto* motor = std::get_if<MotorCommand>(&command);
    if (motor == nullptr) continue;
    any_joint = true;
    driven[static_cast<std::size_t>(motor->joint)] = true;
    // joints 0 and 1 are head yaw and head pitch
    if (motor->joint >= 2) {
      any_body = true;
      body_decimal_gains = body_decimal_gains || !motor->integer_gains;
    }
  }
  if (!any_joint) return "idle";
  bool all_driven = true;
  for (const bool d : driven) all_driven = all_driven && d;
  if (all_driven && !body_decimal_gains) return "walk";
  if (body_decimal_gains) return "keyframe";
  if (!any_body) return "head";
  return "joints";
}

std::string_view activity_word(std::string_view commands, bool fallen, bool was_fallen, double moved, double turned) {
  if (commands == "keyframe" && (fallen || was_fallen)) return "get-up";
  if (fallen) return "fallen";
  if (commands != "walk") return commands;
  if (moved >= STANDING_TRAVEL) return "walk";
  if (turned >= STANDING_TURN) return "turn";
  return "stand";
}

}  // namespace sim
