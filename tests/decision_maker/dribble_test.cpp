// Tests the dribble: when the carrier walks the ball on and when it comes in behind it again, going round a ball
// it stands in front of, and the way round the ball that the other roles walk.
#include "decision_maker/dribble.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "decision_maker/motion_targets.hpp"

namespace {

struct DribbleCase {
  const char* name;
  double along, across;  // [m] the robot from the ball along the way to the target and to its left
  double heading;        // [rad] of the robot from the way's direction
  bool carrying_before;
  bool carrying;
  // where the command walks: +1 forward through the ball, -1 back or round, 0 not checked
  int forward;
};

void PrintTo(const DribbleCase& row, std::ostream* out) { *out << row.name; }

class DribbleSteps : public testing::TestWithParam<DribbleCase> {};

// the way to the target is 0.4 rad from +x
constexpr double WAY = 0.4;

TEST_P(DribbleSteps, CarriesOnlyFromBehindTheBallOnTheWay) {
  const DribbleCase& row = GetParam();
  const Eigen::Vector2d ball(3.0, -2.0);
  const Eigen::Vector2d forward(std::cos(WAY), std::sin(WAY)), left(-std::sin(WAY), std::cos(WAY));
  const Eigen::Vector2d target = ball + 10.0 * forward;
  const Eigen::Vector2d position = ball + row.along * forward + row.across * left;
  const Dribble step = dribble(position, WAY + row.heading, ball, target, row.carrying_before);
  EXPECT_EQ(step.carrying, row.carrying);
  // the command's walking direction in the team frame, along the way
  const double c = std::cos(WAY + row.heading), s = std::sin(WAY + row.heading);
  const Eigen::Vector2d walk(c * step.command.x() - s * step.command.y(), s * step.command.x() + c * step.command.y());
  if (row.forward > 0) {
    EXPECT_GT(walk.dot(forward), 0.3) << step.command.transpose();
  } else if (row.forward < 0) {
    EXPECT_LT(walk.dot(forward), 0.0) << step.command.transpose();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dribble, DribbleSteps,
    testing::Values(DribbleCase{"behind_on_the_way_carries", -0.6, 0.0, 0.0, false, true, 1},
                    DribbleCase{"too_far_off_the_way_comes_in", -0.6, 0.2, 0.0, false, false, 0},
                    DribbleCase{"turned_away_comes_in", -0.6, 0.0, 0.5, false, false, 0},
                    DribbleCase{"too_far_behind_comes_in", -1.2, 0.0, 0.0, false, false, 1},
                    // the carry holds within wider limits once it runs
                    DribbleCase{"carrying_holds_a_little_off_the_way", -0.6, 0.2, 0.5, true, true, 1},
                    DribbleCase{"carrying_holds_a_ball_a_metre_ahead", -1.2, 0.0, 0.0, true, true, 1},
                    DribbleCase{"carrying_stops_far_off_the_way", -0.6, 0.35, 0.0, true, false, 0},
                    // over the ball: the robot steps back instead of walking on over it
                    DribbleCase{"carrying_stops_over_the_ball", -0.15, 0.0, 0.0, true, false, -1},
                    DribbleCase{"in_front_of_the_ball_goes_round", 0.5, 0.1, 0.0, false, false, -1},
                    DribbleCase{"beside_the_ball_goes_round", -0.1, 0.5, 0.0, false, false, -1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Dribble, GoesRoundOnItsOwnSide) {
  // in front of the ball on the left of the way: the round point lies behind the ball on the left
  const Dribble step = dribble({1.0, 0.3}, 0.0, {0.0, 0.0}, {10.0, 0.0}, false);
  const Eigen::Vector2d round(-DRIBBLE_ROUND_BEHIND, DRIBBLE_ROUND_SIDE);
  EXPECT_LT((step.command - walk_to_point({1.0, 0.3}, 0.0, round, 0.0)).norm(), 1e-9);
}

struct DetourCase {
  const char* name;
  Eigen::Vector2d position, target;
  Eigen::Vector2d expected;
};

void PrintTo(const DetourCase& row, std::ostream* out) { *out << row.name; }

class Detour : public testing::TestWithParam<DetourCase> {};

TEST_P(Detour, PassesTheBallAtADistance) {
  const DetourCase& row = GetParam();
  EXPECT_LT((detour_round_ball(row.position, row.target, {0.0, 0.0}) - row.expected).norm(), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    MotionTargets, Detour,
    testing::Values(
        // the straight way passes 0.2 m right of the ball: round it on the robot's (left) side of the way
        DetourCase{"through_the_ball", {-3.0, -0.2}, {3.0, -0.2}, {0.0, -DETOUR_SIDE}},
        DetourCase{"ball_just_right_of_the_way", {-3.0, 0.2}, {3.0, 0.2}, {0.0, DETOUR_SIDE}},
        DetourCase{"clear_of_the_ball", {-3.0, 1.0}, {3.0, 1.0}, {3.0, 1.0}},
        DetourCase{"ball_behind_the_robot", {1.0, 0.0}, {3.0, 0.0}, {3.0, 0.0}},
        DetourCase{"ball_beyond_the_target", {-3.0, 0.0}, {-1.0, 0.0}, {-1.0, 0.0}},
        DetourCase{"target_next_to_the_ball", {-3.0, 0.0}, {0.5, 0.0}, {0.5, 0.0}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
