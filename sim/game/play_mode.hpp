// The play modes of the game and their names in the server's messages.
#pragma once

#include <string_view>

namespace sim {

// every play mode of the game, in the order the names are listed in play_mode.cpp; the referee of this
// server gives only some of them (see Referee::update), the players may be sent any
enum class PlayMode {
  BEFORE_KICK_OFF,
  KICK_OFF_LEFT,
  KICK_OFF_RIGHT,
  PLAY_ON,
  KICK_IN_LEFT,
  KICK_IN_RIGHT,
  CORNER_KICK_LEFT,
  CORNER_KICK_RIGHT,
  GOAL_KICK_LEFT,
  GOAL_KICK_RIGHT,
  OFFSIDE_LEFT,
  OFFSIDE_RIGHT,
  FREE_KICK_LEFT,  // an indirect free kick
  FREE_KICK_RIGHT,
  DIRECT_FREE_KICK_LEFT,
  DIRECT_FREE_KICK_RIGHT,
  PENALTY_KICK_LEFT,
  PENALTY_KICK_RIGHT,
  PENALTY_SHOOT_LEFT,
  PENALTY_SHOOT_RIGHT,
  GOAL_LEFT,  // the left team scored
  GOAL_RIGHT,
  GAME_OVER,
};

// the play mode's name as the messages (GS, pm) and the records write it, e.g. "KickOff_Left", "goal_kick_right"
std::string_view play_mode_name(PlayMode mode);

}  // namespace sim
