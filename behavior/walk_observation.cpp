/*
 * Turns raw sensor values into the 85 floats the walking network reads, and steps the two-element
 * gait phase. One function advances and wraps the phase, another picks the pair to show, and the
 * filler writes that pair as cosines and sines. Nothing is stored here: the caller keeps the phase
 * and the last action between steps.
 */
#include "behavior/walk_observation.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "represetations/spatial.hpp"
#include "represetations/t1_joints.hpp"
#include "utils/units.hpp"

std::array<double, 2> walk_phase_shown(const Eigen::Vector3d& command, const std::array<double, 2>& phase) {
  // The length mixes m/s and rad/s: (0.006, 0.006, 0) has length 0.0085 and counts as standing.
  if (command.norm() >= WALK_STANDING_COMMAND_LENGTH) return phase;
  return {std::numbers::pi, std::numbers::pi};
}

std::array<double, 2> walk_phase_advanced(const std::array<double, 2>& phase, double phase_dt) {
  std::array<double, 2> next = phase;
  // A phase of 3.1 advanced by 0.1 gives 3.2, which wraps to 3.2 - 2 pi = -3.083.
  for (double& phi : next) phi = wrap_to(phi + phase_dt, -std::numbers::pi, std::numbers::pi);
  return next;
}

void fill_walk_observation(std::span<float, WALK_OBS_SIZE> obs, const WalkSensors& sensors,
                           const Eigen::Vector3d& command, std::span<const float, WALK_ACTION_SIZE> last_action,
                           const std::array<double, 2>& phase_shown,
                           std::span<const double, WALK_ACTION_SIZE> default_angles) {
  const Eigen::Matrix3d& R_team_torso = sensors.torso_xmat;
  // v_torso = R_team_torso^T * v_team
  const Eigen::Vector3d v_torso = R_team_torso.transpose() * sensors.torso_linvel;
  // The running index makes the order of the writes the layout: 3 + 3 + 3 + 3 + 23 + 23 + 23 + 4 =
  // 85.
  std::size_t k = 0;
  const auto put = [&obs, &k](double value) { obs[k++] = static_cast<float>(value); };
  for (int i = 0; i < 3; ++i) put(v_torso[i]);
  for (int i = 0; i < 3; ++i) put(deg_to_rad(sensors.gyro[i]));
  // gravity in the torso frame: R_team_torso^T * (0, 0, -1) = -(third row of R_team_torso)
  for (int i = 0; i < 3; ++i) put(-R_team_torso(2, i));
  for (int i = 0; i < 3; ++i) put(command[i]);
  // the network is not shown the head: its angle and speed entries are 0
  const auto is_head = [](std::size_t i) { return i == JointsList::HEAD_YAW || i == JointsList::HEAD_PITCH; };
  for (std::size_t i = 0; i < WALK_ACTION_SIZE; ++i)
    put(is_head(i) ? 0.0 : deg_to_rad(sensors.positions[i]) - default_angles[i]);
  for (std::size_t i = 0; i < WALK_ACTION_SIZE; ++i) put(is_head(i) ? 0.0 : deg_to_rad(sensors.speeds[i]));
  // Copied as is, head entries included, unlike the angles and speeds above.
  for (std::size_t i = 0; i < WALK_ACTION_SIZE; ++i) obs[k++] = last_action[i];
  put(std::cos(phase_shown[0]));
  put(std::cos(phase_shown[1]));
  put(std::sin(phase_shown[0]));
  put(std::sin(phase_shown[1]));
}
