// Head ball tracking: torque servo on the ball's camera offset, or a timed search sweep when it is lost.
#pragma once

#include "action/act.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"

class BallTracking {
 public:
  // the time since last seen is measured on the snapshot clock
  static constexpr double LOST_PERIOD = 5.0;          // [s] the time since last seen restarts after this
  static constexpr double SERVO_WINDOW = 0.04;        // [s] servo mode while the time since last seen is below
  static constexpr double TORQUE_PER_DEGREE = 0.5;    // added head torque per degree of ball offset
  static constexpr int SERVO_KV = 2;                  // damping gain in both modes
  static constexpr int SWEEP_KP = 40;                 // position gain of the sweep
  static constexpr double SWEEP_PITCH_RATE = 0.186;   // [rad/s]
  static constexpr double SWEEP_PITCH_START = -0.13;  // [rad]
  static constexpr double SWEEP_YAW_RATE = 0.628;     // [rad/s]
  static constexpr double SWEEP_YAW_START = -1.57;    // [rad]

  BallTracking(Perception& perception, Modeling& modeling, Act& action);

  // append the head pitch then the head yaw command of this cycle
  void track();
  // append the head pitch then the head yaw command that turn the head to pitch [rad, positive down] and yaw [rad,
  // positive left] with the sweep's gains, each clamped to the joint's range
  void look_towards(double pitch, double yaw);

  Perception& perception;
  Modeling& modeling;
  Act& action;
  double el_ant = 0.0;  // [deg] remembered ball elevation
  double az_ant = 0.0;  // [deg] remembered ball azimuth
};
