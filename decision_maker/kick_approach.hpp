// The motion target of a kick: from anywhere to the kick pose behind the ball for an aim, and whether the pose
// is close enough to kick. "Ahead" and "to the side" are in the heading frame of the pose.
#pragma once

#include <Eigen/Core>

// where the ball lies, in the heading frame of a robot standing in the kick pose [m]: its centre this far ahead of
// the torso origin (the sole's front edge lies about 0.12 m ahead of it in the walking pose, so 0.2 m lie between
// the sole and the ball, the middle of what the kick was found for) and this far to the side of the torso, on the
// kicking foot's middle line
inline constexpr double KICK_BALL_AHEAD = 0.43;
inline constexpr double KICK_BALL_SIDE = 0.106;
// the approach walks to a place this far behind the ball [m], 6 cm behind the pose: each command acts a cycle late,
// the walk's standing step creeps on after walking, and a walking foot that touches the ball moves it away (at a
// kick-off that touch is the set play's kick, and the rules then keep the taker off the ball for a while)
inline constexpr double KICK_APPROACH_AHEAD = 0.49;
// the pose is close enough to kick when the ball lies within these of its place and the heading within
// KICK_HEADING_TOLERANCE of the aim
inline constexpr double KICK_AHEAD_TOLERANCE = 0.05;    // [m]
inline constexpr double KICK_SIDE_TOLERANCE = 0.04;     // [m]
inline constexpr double KICK_HEADING_TOLERANCE = 0.09;  // [rad], about 5 deg
// ... and the robot stands in the pose with the ball up to this much farther ahead [m]: after walking forward the
// walk's standing step creeps several centimetres on
inline constexpr double KICK_ENTER_FARTHER = 0.03;
// the approach's walk: the offset to its place in the robot's frame times KICK_SPEED_GAIN [m/s per m]
// (KICK_FORWARD_GAIN forwards: walking fast, the feet reach out far, and near the ball they touch it), at most
// KICK_MAX_SPEED (KICK_MAX_BACK backwards and KICK_MAX_SIDE sideways, which the walk follows less well) and, within
// KICK_NEAR of the place [m], at least KICK_LEAST_SPEED (the walking network hardly moves for less); a turn of
// KICK_TURN_GAIN times the heading error, at most KICK_MAX_TURN; facing the way of travel while the way left to the
// place is longer than KICK_FACE_TRAVEL and KICK_TURN_WAY for each radian of the turns into the way of travel and
// from it to the pose's heading (the walk turns while it walks on), else facing the pose's heading; with the heading
// off by more than KICK_TURN_FIRST the robot mostly turns (a third of the speed). Alone the walk follows such
// commands without falling: 0.8 m/s forward gives 0.75, 0.8 backwards 0.53, 0.45 sideways 0.37, 1.6 rad/s on the
// spot 1.39; but in games, turning at up to 1.5 rad/s (from far off, among other robots) the team fell a quarter
// more often than at up to 0.8, with as many kicks within 8 s in the approach's tries
inline constexpr double KICK_SPEED_GAIN = 1.6;
inline constexpr double KICK_FORWARD_GAIN = 1.2;
inline constexpr double KICK_MAX_SPEED = 0.8;     // [m/s]
inline constexpr double KICK_MAX_BACK = 0.8;      // [m/s]
inline constexpr double KICK_MAX_SIDE = 0.5;      // [m/s]
inline constexpr double KICK_NEAR = 0.3;          // [m]
inline constexpr double KICK_LEAST_SPEED = 0.12;  // [m/s]
inline constexpr double KICK_TURN_GAIN = 2.0;
inline constexpr double KICK_MAX_TURN = 0.8;     // [rad/s]
inline constexpr double KICK_FACE_TRAVEL = 1.0;  // [m]
inline constexpr double KICK_TURN_WAY = 0.5;     // [m/rad]
inline constexpr double KICK_TURN_FIRST = 1.6;   // [rad]
// a robot walking into the pose is in it where the walk's standing step will have carried it: this many seconds of
// the latest motion command on [s] (walked fast into the pose sideways, the robot crept up to 10 cm on and out of it)
inline constexpr double KICK_CREEP = 0.35;
// a robot in the pose stays in it while the ball lies within KICK_HOLD_WIDER times the tolerances of its place,
// so that the standing step's creep does not restart the hold before the kick
inline constexpr double KICK_HOLD_WIDER = 1.6;
// the foot of the last call is kept until the robot stands more than this far on the other side of the aim line
// [m]: half a foot's offset, so that a ball in front of one foot gets that foot
inline constexpr double KICK_FOOT_KEPT = KICK_BALL_SIDE / 2.0;
// a robot farther ahead of the ball than this (along the aim, in m, negative behind it) goes round the ball
inline constexpr double KICK_ROUND_AHEAD = -0.2;
// the point it goes round by: this far behind the ball and this far to the side of the aim line [m]
inline constexpr double KICK_ROUND_BEHIND = 0.6;
inline constexpr double KICK_ROUND_SIDE = 0.5;

struct KickApproach {
  Eigen::Vector3d command = Eigen::Vector3d::Zero();  // motion command (forward m/s, sideways m/s, turn rad/s)
  bool in_pose = false;                               // close enough to kick now
  bool left_foot = false;                             // the pose is the left foot's
};

// the approach of a robot at position [m] with heading yaw [rad] to the kick pose for a ball at ball [m] sent
// towards aim [rad] (team frame): the pose faces aim - Kick::direction(foot), turned by the angle that the kicking
// foot's routine sends the ball to the left. The foot is the one of the last call (left_foot) unless the robot stands
// on the other side of the aim line (that of the last foot's pose) by more than KICK_FOOT_KEPT, so that a robot near
// the line does not swap feet every cycle. A robot in front of the ball walks first to a point behind it on its side,
// so that it does not walk the ball away. held: the robot was in the pose the cycle
// before (the wider tolerances hold it there); walking: the motion command (forward, sideways) [m/s] the walk was
// given the cycle before, which carries a robot walking into the pose on (KICK_CREEP)
KickApproach approach_kick(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& ball, double aim,
                           bool left_foot, bool held = false, const Eigen::Vector2d& walking = Eigen::Vector2d::Zero());
