#include "behavior/ball_tracking.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "represetations/spatial.hpp"
#include "represetations/t1_joints.hpp"
#include "utils/units.hpp"

namespace {
constexpr std::array<int, 2> HEAD_JOINTS = {JointsList::HEAD_PITCH, JointsList::HEAD_YAW};
constexpr std::array<int, 2> KV = {BallTracking::SERVO_KV, BallTracking::SERVO_KV};
constexpr std::array<int, 2> KP = {BallTracking::SWEEP_KP, BallTracking::SWEEP_KP};
constexpr const t1::JointFacts& PITCH = t1::JOINTS[JointsList::HEAD_PITCH];
constexpr const t1::JointFacts& YAW = t1::JOINTS[JointsList::HEAD_YAW];

}  // namespace

BallTracking::BallTracking(Perception& perception_, Modeling& modeling_, Act& action_)
    : perception(perception_), modeling(modeling_), action(action_) {}

void BallTracking::track() {
  const double t = wrap_to(perception.clock - modeling.ball_last_seen, 0.0, LOST_PERIOD);  // [s]
  if (t < SERVO_WINDOW) {
    double el = el_ant;  // [deg]
    double az = az_ant;  // [deg]
    if (modeling.is_ball_visible && perception.ball_pos) {
      el = (*perception.ball_pos)[2];
      az = (*perception.ball_pos)[1];
    }
    // added torques: head pitch -0.5 * el, head yaw 0.5 * az, el and az in degrees
    const std::array<double, 2> torque = {-TORQUE_PER_DEGREE * el, TORQUE_PER_DEGREE * az};
    action.SetJoints(HEAD_JOINTS, {}, {}, {}, std::span<const int>(KV), std::span<const double>(torque));
    el_ant = el;
    az_ant = az;
    return;
  }
  const std::array<double, 2> targets = {rad_to_deg(t * SWEEP_PITCH_RATE + SWEEP_PITCH_START),
                                         rad_to_deg(t * SWEEP_YAW_RATE + SWEEP_YAW_START)};  // [deg]
  action.SetJoints(HEAD_JOINTS, std::span<const double>(targets), {}, std::span<const int>(KP),
                   std::span<const int>(KV));
}

void BallTracking::look_towards(double pitch, double yaw) {
  const std::array<double, 2> targets = {rad_to_deg(std::clamp(pitch, PITCH.lower, PITCH.upper)),
                                         rad_to_deg(std::clamp(yaw, YAW.lower, YAW.upper))};  // [deg]
  action.SetJoints(HEAD_JOINTS, std::span<const double>(targets), {}, std::span<const int>(KP),
                   std::span<const int>(KV));
}
