// World model: torso rotation and velocity, smoothed ball and teammates, fallen flag.
#pragma once

#include <Eigen/Core>
#include <array>
#include <optional>

#include "perception/perception.hpp"

class Modeling {
 public:
  // smoothing of ball and teammate estimates: estimate = KEEP * estimate + (1 - KEEP) * sighting
  static constexpr double SMOOTHING_KEEP = 0.75;
  static constexpr double SMOOTHING_NEW = 0.25;

  // the snapshot must already hold one message
  explicit Modeling(Perception& perception);

  // refresh every field from the current snapshot
  void update();

  Perception& perception;
  Eigen::Vector3d torso_pos_ant;                             // [m] torso position at the previous update
  Eigen::Matrix3d torso_xmat = Eigen::Matrix3d::Identity();  // R_team_torso
  Eigen::Vector3d torso_linvel = Eigen::Vector3d::Zero();    // [m/s] team frame
  Eigen::Vector3d ball_abs_pos = Eigen::Vector3d::Zero();    // [m] team frame, smoothed
  bool is_ball_visible = false;
  // [m] team frame: the latest ball reading's point as it is, without the smoothing (empty before the first), for
  // rules that act on the sighting at once
  std::optional<Eigen::Vector3d> ball_sighting;
  // [s] snapshot clock at the last ball reading; before the first, the clock's reading at play time 0 by the
  // snapshot the model is built on (its clock - time), as if the ball had been seen then
  double ball_last_seen;
  std::array<Eigen::Vector3d, 7> players_pos{};  // [m] row i: player number i + 1
  bool is_fallen = false;

 private:
  // team-frame point of a camera reading (distance [m], azimuth [deg], elevation [deg]) of the current snapshot
  Eigen::Vector3d _project(const Eigen::Vector3d& reading) const;
  // smooth the teammate row of one seen player entry, if it is a player of the own team with a head reading
  void _update_teammate(const Value& entry);
};
