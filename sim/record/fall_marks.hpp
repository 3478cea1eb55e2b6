// The fallen mark of the picture: t1::FallRule for every robot of the game, by side and number, fed each view the
// server draws, so that the mark is the one sim_replay gives the record's frames.
#pragma once

#include <map>
#include <utility>

#include "represetations/fall_rule.hpp"
#include "sim/record/game_view.hpp"

namespace sim {

class FallMarks {
 public:
  // mark every robot of `view` down or not by its rule, fed the view's time and the robot's torso height; a view
  // of the same time again changes nothing
  void mark(GameView& view) {
    for (RobotView& robot : view.robots)
      robot.fallen = _rules[{robot.side, robot.number}].update(view.time, robot.pos.z());
  }

 private:
  std::map<std::pair<Side, int>, t1::FallRule> _rules;
};

}  // namespace sim
