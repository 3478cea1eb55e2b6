// The one rule for when a robot is down, for the match summary, the replay page, the field picture and the
// evaluations: down from the first time its torso origin is lower than FALLEN_HEIGHT until it has stood again,
// above STOOD_HEIGHT for STOOD_TIME. A get-up that rises past FALLEN_HEIGHT and sinks again is one fall.
#pragma once

#include <optional>

#include "represetations/t1_body.hpp"

namespace t1 {

// how long the torso must stay above STOOD_HEIGHT for the robot to have stood again
inline constexpr double STOOD_TIME = 1.0;  // [s]

// the rule for one robot, fed its torso height frame by frame
class FallRule {
 public:
  // the robot at game time `time` [s] with its torso origin `height` [m] above the floor: down after this frame?
  // The first frame sets the state without a fall: a robot that starts lying is down, one that starts higher is
  // not
  bool update(double time, double height) {
    if (!_seen) {
      _seen = true;
      down = height < FALLEN_HEIGHT;
    } else if (!down && height < FALLEN_HEIGHT) {
      down = true;
      ++falls;
    }
    _tall_since = height > STOOD_HEIGHT ? _tall_since.value_or(time) : std::optional<double>();
    if (down && _tall_since && time - *_tall_since >= STOOD_TIME - 1e-9) {
      down = false;
      ++get_ups;
    }
    return down;
  }

  // since when [s] the torso has been above STOOD_HEIGHT, up to the last frame (none when it is not)
  std::optional<double> tall_since() const { return _tall_since; }

  bool down = false;
  int falls = 0;    // not down -> down
  int get_ups = 0;  // down -> stood again

 private:
  bool _seen = false;
  std::optional<double> _tall_since;  // [s] since when the torso has been above STOOD_HEIGHT
};

}  // namespace t1
