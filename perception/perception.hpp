// Snapshot of the latest server message, with the torso pose in the team frame.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "communication/communication.hpp"
#include "represetations/joints.hpp"
#include "utils/parser.hpp"

// the team name a snapshot takes as its own until it is told the one the player registered with
inline constexpr const char* HOME_TEAM_NAME = "Tavrelings";

// Team frame: the server's field frame when the team plays on the left; on the right, the field frame turned
// 180 degrees about the vertical axis (x and y negated). The own half is at negative x either way.
class Perception {
 public:
  explicit Perception(Communication& com);
  // players_dict points into perception_dict: a copy would point into the original
  Perception(const Perception&) = delete;
  Perception& operator=(const Perception&) = delete;

  // receive one frame and fill every field from it
  void perceive();
  // fill every field from one payload, as perceive does with each frame: decode, parse, extract, normalise
  void take_in(std::string_view payload);

  // the extraction steps of take_in, each reading perception_dict
  // joints keyed by their name n, in order of arrival (a name that comes again replaces the earlier values)
  void get_joints(Joints& joints);
  Eigen::Vector3d get_torso() const;
  Eigen::Vector3d get_gyro() const;
  Eigen::Vector3d get_acc() const;
  Eigen::Vector4d get_quat() const;
  std::optional<Eigen::Vector3d> get_ball() const;
  double get_time() const;
  // the server's simulation time, time -> now; nothing when the message has no time -> now
  std::optional<double> get_sim_time() const;
  std::string_view get_playmode() const;
  // "left" when GS -> tl is team_name exactly, otherwise "right"
  std::string_view get_my_side() const;
  void get_players_dict(std::vector<Value>& players) const;

  Communication& com;
  // the own team's name, as the player registered it: decides the side and recognises teammates
  std::string team_name = HOME_TEAM_NAME;
  MessageMap perception_dict;  // the whole latest message
  Joints joints_pos;
  Eigen::Vector3d torso_pos = Eigen::Vector3d::Zero();  // [m] team frame
  Eigen::Vector3d gyro_pos = Eigen::Vector3d::Zero();   // [deg/s] about the torso axes
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();        // [m/s^2] along the torso axes
  // torso orientation (w, x, y, z), scalar first: rotation from the torso axes to the team frame
  Eigen::Vector4d quat_pos = Eigen::Vector4d::Zero();
  // ball reading from the head camera: distance [m], azimuth [deg], elevation [deg]; empty when not seen
  std::optional<Eigen::Vector3d> ball_pos;
  double time = 0.0;  // [s] play time GS -> t: stands still in BeforeKickOff and GameOver, and may never advance
  std::optional<double> sim_time;  // [s] simulation time time -> now, 0.02 s a cycle; empty when the message has none
  // [s] the clock every duration is measured on. It starts at the first message's reading (sim_time when the
  // message has one, else time) and then advances as the reading does, but never goes back and never by more
  // than MAX_CLOCK_STEP in one message: a server clock that jumps back (or far ahead) leaves every timer
  // running on from where it was instead of standing still (or running out) for the size of the jump
  double clock = 0.0;
  static constexpr double MAX_CLOCK_STEP = 1.0;  // [s]
  std::string playmode;
  std::string my_side;  // "left" or "right"
  // the players the camera sees, in message order: each the parsed See -> P (empty when P has no content)
  std::vector<Value> players_dict;

 private:
  std::string _payload;
  TextIndex _joint_names;                // joint name -> its place in joints_pos, during get_joints
  std::optional<double> _clock_reading;  // [s] the reading clock followed in the message before
};

// the first out.size() numbers of the reading at `path` (e.g. "pos -> p"); BadPerceptor when the reading holds
// fewer numbers, a value of another kind, or a number that is not finite (inf, nan, beyond the range of a double)
void read_numbers(const Value& reading, std::string_view path, std::span<double> out);

// byte offset of the first byte that breaks UTF-8 (overlong forms, surrogates and values above U+10FFFF
// included); nothing when the whole text is valid
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);
