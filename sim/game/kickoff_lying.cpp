#include "sim/game/kickoff_lying.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "sim/game/robot_markers.hpp"
#include "sim/log/server_log.hpp"

namespace sim {

namespace {
// the referee's play mode times are sums of cycles: equal within this [s]
constexpr double TIME_TOLERANCE = 1e-9;
}  // namespace

KickOffLying::KickOffLying(std::vector<LyingStart> lying, unsigned random_seed)
    : starts(std::move(lying)), seed(random_seed), _random(random_seed) {}

void KickOffLying::after_cycle(const GameStatus& game, PhysicsWorldAdapter& world) {
  const double now = static_cast<double>(game.summary.cycles) * t1::CONTROL_PERIOD;
  const PlayMode mode = game.referee.playmode;
  const bool kick_off = mode == PlayMode::KICK_OFF_LEFT || mode == PlayMode::KICK_OFF_RIGHT;
  if (!kick_off || std::abs(game.referee.mode_since - now) > TIME_TOLERANCE) return;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto jitter = [&](double bound) { return seed == 0 ? 0.0 : bound * unit(_random); };
  for (const LyingStart& start : starts) {
    for (const PlayerStatus& player : game.players) {
      if (player.side != Side::LEFT || player.number != start.number) continue;
      const RobotSensors s = world.sensors(player.robot);
      const Pose2d pose{s.torso_pos.x() + jitter(POSITION_JITTER), s.torso_pos.y() + jitter(POSITION_JITTER),
                        torso_heading(s.torso_quat) + jitter(HEADING_JITTER)};
      std::array<double, JOINT_COUNT> joints = t1::DEFAULT_POSE;
      for (double& angle : joints) angle += jitter(JOINT_JITTER);
      world.place(player.robot, pose, start.posture, joints);
      char line[200];
      std::snprintf(line, sizeof line, "t %.2f: %s %d laid on its %s%s at x %.2f y %.2f heading %.3f rad", now,
                    std::string(player.team).c_str(), player.number, posture_word(start.posture),
                    start.posture == Posture::ON_LEFT_SIDE || start.posture == Posture::ON_RIGHT_SIDE ? " side" : "",
                    pose.x, pose.y, pose.heading);
      log_info(line);
    }
  }
}

}  // namespace sim
