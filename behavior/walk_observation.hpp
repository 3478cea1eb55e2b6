// The walking network's 85-value observation and gait phase, from raw sensor values. Shared by the walking
// policy and the training environments, so that a network trained there sees the same values in the player.
#pragma once

#include <array>
#include <numbers>
#include <span>

#include <Eigen/Core>

#include "represetations/t1_body.hpp"

inline constexpr int WALK_OBS_SIZE = 85;     // values of the observation "obs"
inline constexpr int WALK_ACTION_SIZE = 23;  // values of the first row of "continuous_actions"
// commands shorter than this [m/s, rad/s] show the network the standing phase (pi, pi)
inline constexpr double WALK_STANDING_COMMAND_LENGTH = 0.01;
// the gait: each foot swings once per period of this frequency [Hz]
inline constexpr double WALK_GAIT_FREQUENCY = 1.5;
// the gait phase step per control period [rad]
inline constexpr double WALK_PHASE_DT = 2.0 * std::numbers::pi * WALK_GAIT_FREQUENCY * t1::CONTROL_PERIOD;

// the raw values the observation is built from
struct WalkSensors {
  Eigen::Matrix3d torso_xmat = Eigen::Matrix3d::Identity();  // R_team_torso
  Eigen::Vector3d torso_linvel = Eigen::Vector3d::Zero();    // [m/s] team frame
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();            // [deg/s] about the torso axes
  std::span<const double> positions;                         // [deg] 23 joint angles, joint order
  std::span<const double> speeds;                            // [deg/s] 23 joint speeds, joint order
};

// the phase pair shown to the network for this command: phase itself, or (pi, pi) for a standing command
std::array<double, 2> walk_phase_shown(const Eigen::Vector3d& command, const std::array<double, 2>& phase);

// phase advanced by phase_dt, each element wrapped into [-pi, pi)
std::array<double, 2> walk_phase_advanced(const std::array<double, 2>& phase, double phase_dt);

// fill obs: torso velocity and gravity in the torso frame, gyro [rad/s], command, joint angles relative to
// default_angles and joint speeds [rad, rad/s] with the head entries 0, the previous network output and the
// cos/sin of the phase pair shown; the sensor spans must hold 23 values each
void fill_walk_observation(std::span<float, WALK_OBS_SIZE> obs, const WalkSensors& sensors,
                           const Eigen::Vector3d& command, std::span<const float, WALK_ACTION_SIZE> last_action,
                           const std::array<double, 2>& phase_shown,
                           std::span<const double, WALK_ACTION_SIZE> default_angles);
