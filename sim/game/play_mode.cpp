#include "sim/game/play_mode.hpp"

namespace sim {

std::string_view play_mode_name(PlayMode mode) {
  switch (mode) {
    case PlayMode::BEFORE_KICK_OFF:
      return "BeforeKickOff";
    case PlayMode::KICK_OFF_LEFT:
      return "KickOff_Left";
    case PlayMode::KICK_OFF_RIGHT:
      return "KickOff_Right";
    case PlayMode::PLAY_ON:
      return "PlayOn";
    case PlayMode::KICK_IN_LEFT:
      return "KickIn_Left";
    case PlayMode::KICK_IN_RIGHT:
      return "KickIn_Right";
    case PlayMode::CORNER_KICK_LEFT:
      return "corner_kick_left";
    case PlayMode::CORNER_KICK_RIGHT:
      return "corner_kick_right";
    case PlayMode::GOAL_KICK_LEFT:
      return "goal_kick_left";
    case PlayMode::GOAL_KICK_RIGHT:
      return "goal_kick_right";
    case PlayMode::OFFSIDE_LEFT:
      return "offside_left";
    case PlayMode::OFFSIDE_RIGHT:
      return "offside_right";
    case PlayMode::FREE_KICK_LEFT:
      return "free_kick_left";
    case PlayMode::FREE_KICK_RIGHT:
      return "free_kick_right";
    case PlayMode::DIRECT_FREE_KICK_LEFT:
      return "direct_free_kick_left";
    case PlayMode::DIRECT_FREE_KICK_RIGHT:
      return "direct_free_kick_right";
    case PlayMode::PENALTY_KICK_LEFT:
      return "penalty_kick_left";
    case PlayMode::PENALTY_KICK_RIGHT:
      return "penalty_kick_right";
    case PlayMode::PENALTY_SHOOT_LEFT:
      return "penalty_shoot_left";
    case PlayMode::PENALTY_SHOOT_RIGHT:
      return "penalty_shoot_right";
    case PlayMode::GOAL_LEFT:
      return "Goal_Left";
    case PlayMode::GOAL_RIGHT:
      return "Goal_Right";
    case PlayMode::GAME_OVER:
      return "GameOver";
  }
  // every mode has its case above (the compiler warns of a missing one); only a value cast from outside
  // the enumeration comes here
  return "unknown";
}

}  // namespace sim
