// A one-word summary of what a player's commands of one cycle asked for, as seen from the server.
#pragma once

#include <string_view>
#include <vector>

#include "sim/commands.hpp"

namespace sim {

// "beam"      a beam command (whatever else came with it)
// "walk"      all 23 joints driven, the 21 body joints with gains written as whole numbers
// "keyframe"  a body joint (not a head joint) driven with gains written as decimals
// "head"      only the two head joints driven
// "joints"    body joints driven in another way (some joints only, whole-number gains)
// "idle"      no command the server acts on
std::string_view activity_of(const std::vector<Command>& commands);

}  // namespace sim
