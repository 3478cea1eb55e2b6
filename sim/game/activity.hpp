// A one-word summary of what a player's commands of one cycle asked for, as seen from the server.
#pragma once

#include <string_view>
#include <vector>

#include "sim/link/commands.hpp"

namespace sim {

// "beam"      a beam command (whatever else came with it)
// "walk"      all 23 joints driven, the 21 body joints with gains written as whole numbers
// "keyframe"  a body joint (not a head joint) driven with gains written as decimals
// "head"      only the two head joints driven
// "joints"    body joints driven in another way (some joints only, whole-number gains)
// "idle"      no command the server acts on
std::string_view activity_of(const std::vector<Command>& commands);

// a torso that moved less than this over the ground in the last second stood [m]
inline constexpr double STANDING_TRAVEL = 0.15;
// a torso that turned less than this in the last second did not turn [rad]
inline constexpr double STANDING_TURN = 0.3;

// What a robot did over the last second, in a word, from the kind of its latest commands (activity_of), whether
// it lies now, and how far its torso moved and turned in that second:
// "fallen" lying and not getting up, "get-up" lying or upright under keyframe commands after lying,
// "walk" walking commands and the torso moved, "turn" walking commands and it turned on the spot,
// "stand" walking commands and it stayed, and otherwise the kind of the commands ("beam", "keyframe", "head",
// "joints", "idle")
std::string_view activity_word(std::string_view commands, bool fallen, bool was_fallen, double moved, double turned);

}  // namespace sim
