// What the training environments give the trainer besides the observation: the privileged values a critic sees
// and the info values per step that the reward and the progress figures are computed from.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "sim/worlds/physics/physics_world.hpp"
#include "tools/train/train_robot.hpp"

// values a critic sees besides the observation (true state the player cannot measure)
inline constexpr int TRAIN_PRIVILEGED_SIZE = 12;
// the values per step that the trainer's reward and progress figures are computed from, by name in index
// order; the trainer reads the names through the C interface
inline constexpr std::array<std::string_view, 34> TRAIN_INFO_NAMES = {"VX",
                                                                      "VY",
                                                                      "YAW_RATE",
                                                                      "HEIGHT",
                                                                      "UP_Z",
                                                                      "TORQUE_SQ",
                                                                      "ACTION_RATE_SQ",
                                                                      "JOINT_SPEED_SQ",
                                                                      "CONTACT_L",
                                                                      "CONTACT_R",
                                                                      "FOOT_HEIGHT_L",
                                                                      "FOOT_HEIGHT_R",
                                                                      "SLIP",
                                                                      "FEET_DISTANCE",
                                                                      "FALLEN",
                                                                      "TIMEOUT",
                                                                      "SWING_L",
                                                                      "SWING_R",
                                                                      "STANDING",
                                                                      "POSTURE_SQ",
                                                                      "TILT_RATE_SQ",
                                                                      "VZ_SQ",
                                                                      "CMD_VX",
                                                                      "CMD_VY",
                                                                      "CMD_WZ",
                                                                      "POS_X",
                                                                      "POS_Y",
                                                                      "YAW",
                                                                      "LEG_POSE_SQ",
                                                                      "FEET_YAW_SQ",
                                                                      "PHYSICS_FAILED",
                                                                      "EPISODE_STEP",
                                                                      "TOUCHED",
                                                                      "PUSHED"};
inline constexpr int TRAIN_INFO_SIZE = static_cast<int>(TRAIN_INFO_NAMES.size());

// the index of an info value's name; a name not in the table does not compile
consteval int train_info_index(std::string_view name) {
  for (std::size_t i = 0; i < TRAIN_INFO_NAMES.size(); ++i)
    if (TRAIN_INFO_NAMES[i] == name) return static_cast<int>(i);
  throw "not an info name";
}

// meaning of each info value
namespace TrainInfo {
inline constexpr int VX = train_info_index("VX");              // torso speed forward in the heading frame [m/s]
inline constexpr int VY = train_info_index("VY");              // torso speed to the left in the heading frame [m/s]
inline constexpr int YAW_RATE = train_info_index("YAW_RATE");  // turn rate about the vertical [rad/s]
inline constexpr int HEIGHT = train_info_index("HEIGHT");      // torso origin height [m]
inline constexpr int UP_Z = train_info_index("UP_Z");          // vertical component of the torso's z axis (1 upright)
// sum over joints of (torque / torque limit)², last physics step
inline constexpr int TORQUE_SQ = train_info_index("TORQUE_SQ");
// sum of (action - previous action)² [rad²]
inline constexpr int ACTION_RATE_SQ = train_info_index("ACTION_RATE_SQ");
// sum over waist and legs of joint speed² [rad²/s²]
inline constexpr int JOINT_SPEED_SQ = train_info_index("JOINT_SPEED_SQ");
inline constexpr int CONTACT_L = train_info_index("CONTACT_L");  // left foot touches the floor (0 or 1)
inline constexpr int CONTACT_R = train_info_index("CONTACT_R");
// lowest point of the left sole above the floor [m]
inline constexpr int FOOT_HEIGHT_L = train_info_index("FOOT_HEIGHT_L");
inline constexpr int FOOT_HEIGHT_R = train_info_index("FOOT_HEIGHT_R");
inline constexpr int SLIP = train_info_index("SLIP");  // sum over feet in contact of horizontal foot speed² [m²/s²]
// sideways distance of the feet in the heading frame [m]
inline constexpr int FEET_DISTANCE = train_info_index("FEET_DISTANCE");
inline constexpr int FALLEN = train_info_index("FALLEN");    // the episode ended by a fall (or a physics failure)
inline constexpr int TIMEOUT = train_info_index("TIMEOUT");  // the episode ended by its length
// the gait phase shown has the left foot in its swing half
inline constexpr int SWING_L = train_info_index("SWING_L");
inline constexpr int SWING_R = train_info_index("SWING_R");
// the command is a standing command (phase (pi, pi) shown)
inline constexpr int STANDING = train_info_index("STANDING");
// sum of squared offsets from the default pose of arms, waist, hip roll and yaw
inline constexpr int POSTURE_SQ = train_info_index("POSTURE_SQ");
inline constexpr int TILT_RATE_SQ = train_info_index("TILT_RATE_SQ");  // roll and pitch rate² [rad²/s²]
inline constexpr int VZ_SQ = train_info_index("VZ_SQ");                // vertical speed² [m²/s²]
inline constexpr int CMD_VX = train_info_index("CMD_VX");              // the command of this step
inline constexpr int CMD_VY = train_info_index("CMD_VY");
inline constexpr int CMD_WZ = train_info_index("CMD_WZ");
inline constexpr int POS_X = train_info_index("POS_X");  // torso origin in the field frame [m]
inline constexpr int POS_Y = train_info_index("POS_Y");
inline constexpr int YAW = train_info_index("YAW");  // heading [rad]
// sum of squared offsets of hip pitch, knee and ankles from the default pose
inline constexpr int LEG_POSE_SQ = train_info_index("LEG_POSE_SQ");
// (foot yaw - torso yaw)² summed over both feet [rad²]
inline constexpr int FEET_YAW_SQ = train_info_index("FEET_YAW_SQ");
// the world reported a failure; the episode was ended as a fall
inline constexpr int PHYSICS_FAILED = train_info_index("PHYSICS_FAILED");
inline constexpr int EPISODE_STEP = train_info_index("EPISODE_STEP");  // steps into the episode, after this one
// the bumper touches the robot or did within the last TOUCH_MEMORY seconds (0 or 1)
inline constexpr int TOUCHED = train_info_index("TOUCHED");
// a random push came within the last PUSH_MEMORY seconds (0 or 1)
inline constexpr int PUSHED = train_info_index("PUSHED");
}  // namespace TrainInfo

// the privileged values of trained robot `robot` of world in its current state: the trunk's velocity in the trunk
// frame [m/s], its height [m], the feet's contacts and heights [m], the gait phase of the left foot (sin, cos), the
// time to the next command draw and into the episode [s]
void fill_privileged(const sim::PhysicsWorld& world, const TrainRobot& robot,
                     std::span<float, TRAIN_PRIVILEGED_SIZE> privileged);

// the info values of trained robot `robot` of world after a step, all but how its episode ended (FALLEN, TIMEOUT and
// PHYSICS_FAILED left 0): shown, the gait phase the network was shown for this step; action_rate, the sum of
// (action - previous action)² [rad²]
void fill_info(const sim::PhysicsWorld& world, const TrainRobot& robot, const std::array<double, 2>& shown,
               double action_rate, std::span<float, TRAIN_INFO_SIZE> info);
