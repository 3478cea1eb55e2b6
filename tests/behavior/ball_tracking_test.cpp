// Tests head ball tracking: servo torques on the ball reading, the remembered reading, and the timed sweep.
#include "behavior/ball_tracking.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct TrackRow {
  const char* name;
  double clock;                         // [s] snapshot clock
  double ball_last_seen;                // [s]
  std::optional<Eigen::Vector3d> ball;  // this cycle's reading: distance, azimuth [deg], elevation [deg]
  double el_ant, az_ant;                // [deg] remembered reading before the call
  const char* text;                     // the two commands appended
  double el_after, az_after;            // [deg] remembered reading after the call
  friend void PrintTo(const TrackRow& row, std::ostream* out) { *out << row.name; }
};

class Track : public ::testing::TestWithParam<TrackRow> {};

TEST_P(Track, AppendsHeadPitchThenHeadYaw) {
  const TrackRow& row = GetParam();
  Communication com("127.0.0.1", 1);  // never connected
  Perception perception(com);
  Modeling modeling(perception);
  Act action;
  perception.clock = row.clock;
  perception.ball_pos = row.ball;
  modeling.ball_last_seen = row.ball_last_seen;
  modeling.is_ball_visible = row.ball.has_value();
  BallTracking tracking(perception, modeling, action);
  tracking.el_ant = row.el_ant;
  tracking.az_ant = row.az_ant;

  tracking.track();
  EXPECT_EQ(action.CommandList, row.text);
  EXPECT_EQ(tracking.el_ant, row.el_after);
  EXPECT_EQ(tracking.az_ant, row.az_after);
}

INSTANTIATE_TEST_SUITE_P(
    BallTracking, Track,
    ::testing::Values(
        // t = 0 - 0 = 0: servo on the initial reading; -0.5 * 0.0 is -0.0
        TrackRow{"NeverSeenServoOnZeroReading", 0.0, 0.0, std::nullopt, 0.0, 0.0,
                 "(he2 0.0 0.0 0.0 2 -0.0)(he1 0.0 0.0 0.0 2 0.0)", 0.0, 0.0},
        // ball in view: el -10, az 20 -> torques -0.5 * -10 = 5.0 and 0.5 * 20 = 10.0
        TrackRow{"BallInViewServoOnReading", 12.34, 12.34, Eigen::Vector3d(3.0, 20.0, -10.0), 1.0, 2.0,
                 "(he2 0.0 0.0 0.0 2 5.0)(he1 0.0 0.0 0.0 2 10.0)", -10.0, 20.0},
        // lost one cycle ago: t = 0.02, servo on the remembered el 4, az -6 -> -2.0, -3.0
        TrackRow{"JustLostServoOnRememberedReading", 12.36, 12.34, std::nullopt, 4.0, -6.0,
                 "(he2 0.0 0.0 0.0 2 -2.0)(he1 0.0 0.0 0.0 2 -3.0)", 4.0, -6.0},
        // t = 0.03999 < 0.04: still servo
        TrackRow{"JustBelowWindowServo", 0.03999, 0.0, std::nullopt, 4.0, -6.0,
                 "(he2 0.0 0.0 0.0 2 -2.0)(he1 0.0 0.0 0.0 2 -3.0)", 4.0, -6.0},
        // t = 0.04 exactly: sweep from its first position, (0.04 * 0.186 - 0.13) * 180 / pi and
        // (0.04 * 0.628 - 1.57) * 180 / pi; the remembered reading stays
        TrackRow{"WindowEndSweeps", 0.04, 0.0, std::nullopt, 4.0, -6.0,
                 "(he2 -7.0221707371233695 0.0 40 2 0.0)(he1 -88.51510385417062 0.0 40 2 0.0)", 4.0, -6.0},
        // t = 2.5: pitch 0.335 rad = 19.19408613688258 deg, yaw 2.5 * 0.628 - 1.57 = 0
        TrackRow{"MidSweepYawCentred", 2.5, 0.0, std::nullopt, 4.0, -6.0,
                 "(he2 19.19408613688258 0.0 40 2 0.0)(he1 0.0 0.0 40 2 0.0)", 4.0, -6.0},
        // 5.02 mod 5 = 0.02 (0.019999999999999574): servo again on the remembered reading
        TrackRow{"AfterFiveSecondsServoAgain", 5.02, 0.0, std::nullopt, 4.0, -6.0,
                 "(he2 0.0 0.0 0.0 2 -2.0)(he1 0.0 0.0 0.0 2 -3.0)", 4.0, -6.0},
        // 7.54 - 2.5 = 5.04, mod 5 = 0.040000000000000036: the sweep starts again from its first position
        TrackRow{"AfterFiveSecondsSweepRestarts", 7.54, 2.5, std::nullopt, 4.0, -6.0,
                 "(he2 -7.0221707371233695 0.0 40 2 0.0)(he1 -88.51510385417062 0.0 40 2 0.0)", 4.0, -6.0},
        // 1 - 3 = -2, flooring mod 5 = 3 (a truncating remainder would give -2 and servo):
        // pitch 0.428 rad, yaw 0.314 rad
        TrackRow{"NegativeDifferenceFloors", 1.0, 3.0, std::nullopt, 4.0, -6.0,
                 "(he2 24.522593631599236 0.0 40 2 0.0)(he1 17.99087476710784 0.0 40 2 0.0)", 4.0, -6.0}),
    [](const ::testing::TestParamInfo<TrackRow>& row) { return std::string(row.param.name); });

}  // namespace
