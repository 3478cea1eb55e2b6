// How the episodes of the training environments are set up: the starting poses, the crowd sizes and every setting
// (TrainEnvConfig), with the defaults that the C interface exports and the trainer reads.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "represetations/t1_body.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "tools/train/train_commands.hpp"
#include "tools/train/train_latency.hpp"

// the poses an episode starts from, by name in index order: the player meets each of them
inline constexpr std::array<std::string_view, 3> TRAIN_START_KINDS = {"default", "beam", "get_up"};
namespace StartKind {
inline constexpr std::size_t DEFAULT = 0;  // the default pose, each joint within joint_noise of it
inline constexpr std::size_t BEAM = 1;     // a beam: every joint at 0, the trunk at the beam height
inline constexpr std::size_t GET_UP = 2;   // as a get-up ends: one of get_up_states, or without them the default
                                           // pose with each joint within get_up_noise
}  // namespace StartKind

// how episodes are set up
struct TrainEnvConfig {
  int episode_steps = 750;    // 15 s
  double resample_min = 4.0;  // [s] commands are resampled after a time drawn in [min, max]
  double resample_max = 8.0;
  double push_interval = 0.0;  // [s] mean time between random pushes; 0 for none
  double push_speed = 0.0;     // [m/s] largest horizontal speed change of a push
  // with each push, a shove as another robot's body gives it: a horizontal force on the trunk in the push's
  // direction, up to shove_force, held for shove_seconds (0: pushes only)
  double shove_force = 0.0;    // [N]
  double shove_seconds = 0.5;  // [s]
  // bumps (TrainEnvs::set_bumpers): in an environment with a second robot, the bumper, it stands stiff in the
  // default pose 0.8 to 2 m away. In half the episodes whose first command walks, it stands still in the way
  // the robot walks (within 0.15 m of its line), for the robot to walk into. Otherwise it stands in any
  // direction and, 0.5 to 6 s into the episode, glides on frictionless soles straight towards where the
  // trained robot then is, at bump_speed_min to bump_speed_max, and presses on 0.2 to 1 s after the two touch
  // (or stops after 6 s without touching), as a walking robot runs into another; then it stands on its soles
  // again, in the way
  double bump_speed_min = 0.3;  // [m/s]
  double bump_speed_max = 0.7;  // [m/s]
  double joint_noise = 0.05;    // [rad] spread of the starting joint angles around the default pose
  double get_up_noise = 0.2;    // [rad] the same after a get-up
  // states in which the get-up routines hand the robot to the walking network (recorded by get_up_try)
  std::vector<sim::RobotState> get_up_states;
  // weights of the starting poses (TRAIN_START_KINDS); they need not add up to 1
  std::array<double, TRAIN_START_KINDS.size()> start_mix = {1.0, 0.0, 0.0};
  double fall_height = t1::DOWN_HEIGHT;  // [m] torso origin below this ends the episode as a fall
  double fall_up_z = t1::DOWN_UP_Z;      // torso z axis's vertical component below this ends it as a fall
  bool fixed_commands = false;           // keep the commands given by set_commands, never resample
  // weights of the kinds of command (TRAIN_COMMAND_KINDS) at each resample; they need not add up to 1
  std::array<double, TRAIN_COMMAND_KINDS.size()> command_mix = {0.08, 0.08, 0.12, 0.17, 0.55, 0.0};
  // the largest speeds the commands ask for (but the walk to a point, which asks what the decision rules ask)
  double forward_max = 0.6;   // [m/s]
  double backward_max = 0.3;  // [m/s]
  double sideways_max = 0.3;  // [m/s]
  double turn_max = 0.5;      // [rad/s]
  // training-only multiplier S of the joint law (PhysicsWorld::gain_scale):
  // torque = S · (kp·(target − angle) + kd·(target speed − speed)) with the walking gains; 1 is the real law
  double gain_scale = 1.0;
  // weights of the latencies (TRAIN_LATENCIES), one drawn for each episode: the joint targets of the action
  // answering the observation of control period k act from period k + L, the joints holding the earlier
  // targets until then, as the server holds a joint's last command (at the start of an episode: the
  // default pose); they need not add up to 1
  std::array<double, TRAIN_LATENCIES.size()> latency_mix = {1.0, 0.0, 0.0, 0.0};
  // crowds (TrainEnvs::set_crowds): at each command draw of a robot in a crowd, this share of the draws bring
  // it to the others (TOGETHER_KINDS); the rest are drawn by command_mix
  double together_share = 0.7;
  double crowd_radius = 2.5;  // [m] a crowd robot starts (again) within this of its world's meeting point
  // a robot of the crowd that is not trained lies in the way (on its back, front or a side, limp), in this share
  // of the crowd worlds, laid down again every lying_min to lying_max seconds near the meeting point; with
  // TrainEnvs::set_lying_get_up it gets up by the player's routines in the meantime
  double lying_share = 0.0;
  double lying_min = 3.0;  // [s]
  double lying_max = 10.0;
};

// the sizes of a world, in trained robots, of the crowd mix (TrainEnvs::set_crowds), by name in index order
inline constexpr std::array<std::string_view, 4> TRAIN_CROWD_SIZES = {"1", "2", "3", "4"};
// the crowd mix of environments as they are built: every robot alone
inline constexpr std::array<double, TRAIN_CROWD_SIZES.size()> TRAIN_ALONE = {1.0, 0.0, 0.0, 0.0};
