// Start position of each player number, whole metres, heading 0, team frame.
#pragma once

#include <array>

struct BeamPose {
  int x;  // [m]
  int y;  // [m]
};

// row n - 1 belongs to player number n
inline constexpr std::array<BeamPose, 7> BEAM_POSES = {{
    {-26, 0}, {-18, 7}, {-18, -7}, {-9, 9}, {-10, 0}, {-9, -9}, {-2, 0}}};
