// Start position of each player number, whole metres, heading 0, team frame.
#pragma once

#include <array>
#include <string>

#include "utils/errors.hpp"

namespace t1 {

struct BeamPose {
  int x;  // [m]
  int y;  // [m]
};

// row n - 1 belongs to player number n
inline constexpr std::array<BeamPose, 7> BEAM_POSES = {
    {{-26, 0}, {-18, 7}, {-18, -7}, {-9, 9}, {-10, 0}, {-9, -9}, {-2, 0}}};

// the start position of a player number; a number outside 1 to 7 is a start-up failure
inline BeamPose beam_pose_for(int number) {
  if (number < 1 || number > static_cast<int>(BEAM_POSES.size()))
    throw StartupError("player number " + std::to_string(number) + " is outside 1 to 7");
  return BEAM_POSES[static_cast<std::size_t>(number - 1)];
}

}  // namespace t1
