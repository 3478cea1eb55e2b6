// A test hook of the physics world: robots laid down on their back or front at kick-off, to watch them get up.
#pragma once

#include <random>
#include <vector>

#include "sim/game/game_status.hpp"
#include "sim/worlds/physics_world_adapter.hpp"

namespace sim {

// one robot to lay down: player `number` of the team on the left
struct LyingStart {
  int number = 0;
  Posture posture = Posture::ON_BACK;  // lying, not UPRIGHT
};

class KickOffLying {
 public:
  // the largest jitter of a placement when a seed is given: heading [rad], each joint angle [rad], x and y [m]
  static constexpr double HEADING_JITTER = 0.3;
  static constexpr double JOINT_JITTER = 0.05;
  static constexpr double POSITION_JITTER = 0.05;

  // seed 0 places every robot exactly where it stands, in the default pose; any other seed draws a
  // uniform jitter within the bounds above for each placement, the same for the same seed
  KickOffLying(std::vector<LyingStart> starts, unsigned seed);

  // in a cycle whose play mode changed to "KickOff_Left" or "KickOff_Right", lay each listed robot down where it
  // stands, at rest (its joints keep their commands), and log it; call after the referee, before the next messages
  void after_cycle(const GameStatus& game, PhysicsWorldAdapter& world);

  std::vector<LyingStart> starts;
  unsigned seed;

 private:
  std::mt19937 _random;
};

}  // namespace sim
