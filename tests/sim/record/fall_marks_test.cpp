// Tests the fallen mark of the server's record and picture: a robot stays marked from the first view below 0.3 m
// until it stood above 0.55 m for 1 s, through a get-up that rises and sinks, as sim_replay marks the record.
#include "sim/record/fall_marks.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// a view at `time` of robot 3 of the left side at torso height `z`, with robot 3 of the right side standing
sim::GameView view_at(double time, double z) {
  sim::GameView view;
  view.time = time;
  sim::RobotView left;
  left.number = 3;
  left.pos.z() = z;
  left.fallen = z < t1::FALLEN_HEIGHT;
  sim::RobotView right = left;
  right.side = sim::Side::RIGHT;
  right.pos.z() = 0.66;
  right.fallen = false;
  view.robots = {left, right};
  return view;
}

TEST(FallMarks, HoldARobotDownUntilItStoodAgainAndLeaveTheOthers) {
  const std::vector<std::pair<double, double>> heights = {{0.0, 0.66}, {0.1, 0.2}, {0.2, 0.35}, {0.2, 0.35},
                                                          {0.3, 0.25}, {0.4, 0.6}, {1.3, 0.6},  {1.4, 0.6}};
  const std::vector<bool> down = {false, true, true, true, true, true, true, false};
  sim::FallMarks marks;
  for (std::size_t k = 0; k < heights.size(); ++k) {
    sim::GameView view = view_at(heights[k].first, heights[k].second);
    marks.mark(view);
    EXPECT_EQ(view.robots[0].fallen, down[k]) << "view " << k;
    EXPECT_FALSE(view.robots[1].fallen) << "view " << k;
  }
}

}  // namespace
