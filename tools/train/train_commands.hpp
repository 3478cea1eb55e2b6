// The motion commands of the training environments: the kinds drawn for a robot alone, those that bring the robots
// of a crowd together, and the walk to a point as the decision rules make it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <random>
#include <string_view>

#include <Eigen/Core>

#include "sim/worlds/physics/robot_io.hpp"

struct TrainEnvConfig;

// the kinds of command drawn at each resample, by name in index order
inline constexpr std::array<std::string_view, 6> TRAIN_COMMAND_KINDS = {"stand", "turn",     "straight",
                                                                        "mixed", "to_point", "sideways"};
namespace CommandKind {
inline constexpr std::size_t STAND = 0;     // (0, 0, 0)
inline constexpr std::size_t TURN = 1;      // turn on the spot at 0.2 rad/s to turn_max either way
inline constexpr std::size_t STRAIGHT = 2;  // straight ahead at 0.1 m/s to forward_max
inline constexpr std::size_t MIXED = 3;     // forward -backward_max to forward_max, sideways and turn each 0 or drawn
inline constexpr std::size_t TO_POINT = 4;  // walk to a point 0.2 to 8 m away as the decision rules do
inline constexpr std::size_t SIDEWAYS = 5;  // straight to the left or right at 0.1 m/s to sideways_max
}  // namespace CommandKind

// the kinds of command of a crowd that bring its robots together, by name in index order
inline constexpr std::array<std::string_view, 3> TOGETHER_KINDS = {"converge", "cross", "shoulder"};
namespace TogetherKind {
inline constexpr std::size_t CONVERGE = 0;  // walk to the world's meeting point, as players converge on a ball
inline constexpr std::size_t CROSS = 1;     // walk through the meeting point to the far side: paths cross
// walk in the world's marching direction to a place beside the others, 0.5 m apart: shoulder to shoulder
inline constexpr std::size_t SHOULDER = 2;
}  // namespace TogetherKind

// a command drawn: the velocities asked (forward, left [m/s], turn [rad/s]) and, walking to a point as the decision
// rules do, the point [m] and the heading to face there [rad] (the command is then made again every step from the
// robot's pose)
struct DrawnCommand {
  Eigen::Vector3d command = Eigen::Vector3d::Zero();
  std::optional<Eigen::Vector3d> target;
};

// a command of one of the kinds of config.command_mix, for a robot with these sensors
DrawnCommand draw_command(const TrainEnvConfig& config, std::mt19937_64& rng, const sim::RobotSensors& me);

// the point [m] and heading there [rad] that bring a crowd robot at me to the others by one of TOGETHER_KINDS: the
// crowd's meeting point and marching direction [rad]; slot, the robot's place across the marching direction when
// shoulder to shoulder, 0 in the middle of the row
Eigen::Vector3d draw_together_target(std::mt19937_64& rng, const Eigen::Vector2d& me,
                                     const Eigen::Vector2d& meeting_point, double march, double slot);

// the command that walks a robot with these sensors to target (point and heading): the decision rules' walk_to_point
Eigen::Vector3d target_command(const sim::RobotSensors& me, const Eigen::Vector3d& target);
