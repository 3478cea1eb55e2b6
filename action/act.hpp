// Effector command builder: gathers one cycle's command text; the symmetry groups of keyframe files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "action/number_text.hpp"
#include "represetations/t1_joints.hpp"

// a list of numbers given to SetJoints: left out, integers, or doubles
using NumberList = std::variant<std::monostate, std::span<const int>, std::span<const double>>;

// one symmetry group of keyframe files: its motors (readable names, left first) and inverted flag
struct SymmetryGroup {
  std::string_view name;
  std::array<std::string_view, 2> motors;
  int motor_count;
  bool inverted;
};

class Act {
 public:
  // commands appended since the agent last emptied it, in call order
  std::string CommandList;

  // symmetry groups of keyframe files, in table order
  static constexpr std::array<SymmetryGroup, 13> MOTOR_SYMMETRY = {{
      {"Head_yaw", {"Head_yaw", ""}, 1, false},
      {"Head_pitch", {"Head_pitch", ""}, 1, false},
      {"Shoulder_Pitch", {"Left_Shoulder_Pitch", "Right_Shoulder_Pitch"}, 2, false},
      {"Shoulder_Roll", {"Left_Shoulder_Roll", "Right_Shoulder_Roll"}, 2, true},
      {"Elbow_Pitch", {"Left_Elbow_Pitch", "Right_Elbow_Pitch"}, 2, false},
      {"Elbow_Yaw", {"Left_Elbow_Yaw", "Right_Elbow_Yaw"}, 2, true},
      {"Waist", {"Waist", ""}, 1, false},
      {"Hip_Pitch", {"Left_Hip_Pitch", "Right_Hip_Pitch"}, 2, false},
      {"Hip_Roll", {"Left_Hip_Roll", "Right_Hip_Roll"}, 2, true},
      {"Hip_Yaw", {"Left_Hip_Yaw", "Right_Hip_Yaw"}, 2, true},
      {"Knee_Pitch", {"Left_Knee_Pitch", "Right_Knee_Pitch"}, 2, false},
      {"Ankle_Pitch", {"Left_Ankle_Pitch", "Right_Ankle_Pitch"}, 2, false},
      {"Ankle_Roll", {"Left_Ankle_Roll", "Right_Ankle_Roll"}, 2, true},
  }};

  // server motor name of a readable motor name, or nullptr when there is none
  static const std::string_view* server_name_of(std::string_view readable_name);
  // symmetry group of that name, or nullptr when there is none
  static const SymmetryGroup* symmetry_group_of(std::string_view group_name);

  // "(init <model_name> <team_name> <player_number>)"
  void Create(std::string_view model_name, std::string_view team_name, std::int64_t player_number);
  // "(beam <x> <y> <theta>)"
  void Beam(const Number& x, const Number& y, const Number& theta);
  // one "(<joint> <position> <velocity> <kp> <kv> <torque>)" per index; a left-out list is written "0.0"
  void SetJoints(std::span<const int> joint_idx, const NumberList& target_position = {},
                 const NumberList& target_velocity = {}, const NumberList& kp = {}, const NumberList& kv = {},
                 const NumberList& extra_torque = {});
  // the factors set_motor_target_position sends the gains with
  static constexpr double MOTOR_KP_FACTOR = 1.2;
  static constexpr double MOTOR_KD_FACTOR = 1.1;
  // "(<motor_name> <target_position> 0.0 <kp * 1.2> <kd * 1.1> 0.0)"
  void set_motor_target_position(std::string_view motor_name, const Number& target_position, const Number& kp,
                                 const Number& kd);
};
