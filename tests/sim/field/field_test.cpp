// Tests the field's rules of placement: where robots appear on connecting and where a beam puts them.
#include "sim/field/field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace {

constexpr double PI = std::numbers::pi;
// degrees to radians of whole degrees: exact to a few ulp
constexpr double TOLERANCE = 1e-12;

struct BeamCase {
  const char* name;
  sim::Side side;
  double x, y, theta_deg;  // the beam as the player sends it
  sim::Pose2d expected;    // field frame
};

class Beam : public ::testing::TestWithParam<BeamCase> {};

TEST_P(Beam, ForcesXIntoTheOwnHalfKeepsYAndTurnsTheRightTeam) {
  const BeamCase& c = GetParam();
  const sim::Pose2d pose = sim::beam_pose(c.side, c.x, c.y, c.theta_deg);
  EXPECT_EQ(pose.x, c.expected.x);
  EXPECT_EQ(pose.y, c.expected.y);
  EXPECT_NEAR(pose.heading, c.expected.heading, TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(
    BothTeams, Beam,
    ::testing::Values(BeamCase{"left_own_half", sim::Side::LEFT, -10, 3, 0, {-10, 3, 0}},
                      // x of the other half is forced back: -|x|
                      BeamCase{"left_other_half", sim::Side::LEFT, 10, -3, 90, {-10, -3, PI / 2}},
                      BeamCase{"left_heading_as_given", sim::Side::LEFT, -1, 0, -45, {-1, 0, -PI / 4}},
                      // the right team: +|x|, y not mirrored, heading + 180 degrees
                      BeamCase{"right_own_frame", sim::Side::RIGHT, -10, 3, 0, {10, 3, PI}},
                      BeamCase{"right_positive_x", sim::Side::RIGHT, 10, -3, 90, {10, -3, -PI / 2}},
                      BeamCase{"right_turned", sim::Side::RIGHT, -2, 7, -90, {2, 7, PI / 2}},
                      BeamCase{"right_on_the_centre_line", sim::Side::RIGHT, 0, 0, 180, {0, 0, 0}}),
    [](const auto& row) { return row.param.name; });

TEST(SpawnPose, BesideTheSideLineOnTheBorderByNumberFacingTheField) {
  struct Case {
    sim::Side side;
    int number;
    double x;
  };
  for (const Case& c : {Case{sim::Side::LEFT, 1, -3}, Case{sim::Side::LEFT, 7, -15}, Case{sim::Side::RIGHT, 1, 3},
                        Case{sim::Side::RIGHT, 4, 9}}) {
    const sim::Pose2d pose = sim::spawn_pose(c.side, c.number);
    EXPECT_EQ(pose.x, c.x) << c.number;
    // half the width, 18 m, and the 3 m border
    EXPECT_EQ(pose.y, 21.0);
    EXPECT_NEAR(pose.heading, -PI / 2, TOLERANCE);
  }
}

TEST(FieldMarkers, AreThirtyNamedPointsOnTheLinesAndPosts) {
  std::set<std::string> names;
  for (const sim::FieldMarker& m : sim::FIELD_MARKERS) {
    names.emplace(m.name);
    // on the field's lines or on a post top, never outside the field
    EXPECT_LE(std::abs(m.x), 27.5) << m.name;
    EXPECT_LE(std::abs(m.y), 18.0) << m.name;
  }
  EXPECT_EQ(names.size(), sim::FIELD_MARKERS.size());
  struct Point {
    const char* name;
    double x, y, z;
  };
  for (const Point& p :
       {Point{"l_luf", -27.5, 18, 0}, Point{"t_clf", 0, -18, 0}, Point{"x_cuc", 0, 5.5, 0}, Point{"p_rpm", 20.18, 0, 0},
        Point{"g_llp", -27.5, -1.83, 1.83}, Point{"l_rlga", 23.5, -7.3, 0}, Point{"t_luga", -27.5, 7.3, 0},
        Point{"l_lupa", -18.5, 16.5, 0}, Point{"t_rlpa", 27.5, -16.5, 0}}) {
    const auto found = std::find_if(sim::FIELD_MARKERS.begin(), sim::FIELD_MARKERS.end(),
                                    [&](const sim::FieldMarker& m) { return m.name == p.name; });
    ASSERT_NE(found, sim::FIELD_MARKERS.end()) << p.name;
    EXPECT_NEAR(found->x, p.x, 1e-12) << p.name;
    EXPECT_NEAR(found->y, p.y, 1e-12) << p.name;
    EXPECT_NEAR(found->z, p.z, 1e-12) << p.name;
  }
}

}  // namespace
