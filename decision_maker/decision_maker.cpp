#include "decision_maker/decision_maker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

#include "decision_maker/motion_targets.hpp"
#include "represetations/beam_poses.hpp"
#include "utils/units.hpp"

namespace {
constexpr double PI = std::numbers::pi;

// seconds of the snapshot clock without the ball after which a field player turns on the spot
constexpr double BALL_LOST_TIME = 3.0;  // [s]
// the goalkeeper pushes when the ball is at most this far from the keeper point
constexpr double KEEPER_PUSH_RADIUS = 3.0;  // [m]
// rows of players 1 to 6 lower than this are out of the ranking, with the distance OUT_OF_RANKING
constexpr double RANKING_MIN_HEIGHT = 0.5;  // [m]
constexpr double OUT_OF_RANKING = 300.0;    // [m]

const Eigen::Vector3d TURN_IN_PLACE(0.0, 0.0, 0.3);
const Eigen::Vector3d STAND_STILL(0.0, 0.0, 0.0);

Eigen::Vector2d beam_pose_of(int number) {
  const t1::BeamPose pose = t1::beam_pose_for(number);
  return {static_cast<double>(pose.x), static_cast<double>(pose.y)};
}
}  // namespace

Eigen::Vector2d world_to_torso_2d(const Eigen::Vector2d& v_world_xy, const Eigen::Vector4d& torso_quat_wxyz) {
  const double psi = yaw_from_quat_wxyz(torso_quat_wxyz);
  const double c = std::cos(psi), s = std::sin(psi);
  return {c * v_world_xy.x() + s * v_world_xy.y(), -s * v_world_xy.x() + c * v_world_xy.y()};
}

double ang_err(double theta_target, double theta) { return wrap_to(theta_target - theta, -PI, PI); }

DecisionMaker::DecisionMaker(Perception& snapshot, Modeling& model, Act& act, int player_number, const DataFiles& files)
    : perception(snapshot),
      modeling(model),
      action(act),
      walk(snapshot, model, act, files.walk_model),
      ball_tracking(snapshot, model, act),
      number(player_number),
      beam_pose(beam_pose_of(player_number)),
      pushing(false),
      geting_up1(false),
      skill_manager(snapshot, model, act, files) {}

Eigen::Vector3d DecisionMaker::move_to(const Eigen::Vector2d& pos, double ori_deg) {
  return walk_to_point(perception.torso_pos.head<2>(), yaw_from_quat_wxyz(perception.quat_pos), pos,
                       deg_to_rad(ori_deg));
}

Eigen::Vector3d DecisionMaker::push() {
  const double psi = yaw_from_quat_wxyz(perception.quat_pos);
  const Eigen::Vector2d position = perception.torso_pos.head<2>();
  const Eigen::Vector2d goal(PUSH_TARGET_X, PUSH_TARGET_Y);
  const Eigen::Vector2d ball = modeling.ball_abs_pos.head<2>();
  const Eigen::Vector2d d = ball - goal;
  // carry point 0.5 m behind the ball on the line from the target through the ball
  const Eigen::Vector2d carry = ball + (0.5 * d) / (d.norm() + 1e-08);
  const double heading = std::atan2(-d.y(), -d.x());
  // the heading difference is not wrapped, as the decision rules have it: across the -pi/pi seam it reads about
  // 2 pi, so a player facing the ball there keeps walking to the carry point until its heading leaves the seam
  if (!pushing && ((position - carry).norm() > 0.15 || std::fabs(psi - heading) > 0.15))
    return move_to(carry, rad_to_deg(heading));
  pushing = true;
  if ((position - ball).norm() > 0.2) pushing = false;
  return move_to(ball - 0.2 * d, rad_to_deg(heading));
}

void DecisionMaker::_rank(const Eigen::Vector2d& b) {
  modeling.players_pos[static_cast<std::size_t>(number - 1)] = perception.torso_pos;
  std::array<double, 7> distance{};
  for (std::size_t row = 0; row < distance.size(); ++row) {
    const Eigen::Vector3d& p = modeling.players_pos[row];
    distance[row] = (p.head<2>() - b).norm();
    if (row < 6 && p.z() < RANKING_MIN_HEIGHT) distance[row] = OUT_OF_RANKING;
  }
  // equal distances keep the lower player number first: an insertion sort, stable and without the buffer that
  // std::stable_sort takes from the heap on every call
  std::array<int, 7> order{};
  std::iota(order.begin(), order.end(), 0);
  for (std::size_t i = 1; i < order.size(); ++i) {
    const int row = order[i];
    std::size_t j = i;
    for (; j > 0 && distance[static_cast<std::size_t>(row)] < distance[static_cast<std::size_t>(order[j - 1])]; --j)
      order[j] = order[j - 1];
    order[j] = row;
  }
  closest = order[0] + 1;
  second_closest = order[1] + 1;
}

void DecisionMaker::_walk(const Eigen::Vector3d& m) {
  last_command = m;
  walk.execute(m);
}

void DecisionMaker::decide() {
  const Eigen::Vector2d b = modeling.ball_abs_pos.head<2>();
  secondary_pos = {std::clamp(b.x() - 2.0, -6.0, 10.0), b.y()};
  _rank(b);

  const std::string& mode = perception.playmode;
  if (mode == "BeforeKickOff" || mode == "Goal_Right" || mode == "Goal_Left") {
    last_branch = Branch::SET_PLAY;
    action.Beam(static_cast<std::int64_t>(beam_pose.x()), static_cast<std::int64_t>(beam_pose.y()), std::int64_t{0});
    geting_up1 = false;
    return;
  }
  if (modeling.is_fallen || geting_up1) {
    last_branch = Branch::GETTING_UP;
    geting_up1 = true;
    if (skill_manager.execute("GetUp", skill_manager)) {
      geting_up1 = false;
      _walk(STAND_STILL);
    }
    return;
  }
  const bool ball_lost = perception.clock - modeling.ball_last_seen > BALL_LOST_TIME;
  if (fixed_command) {
    last_branch = Branch::FIXED_COMMAND;
    _walk(*fixed_command);
  } else if (number == 1) {
    last_branch = Branch::GOALKEEPER;
    const Eigen::Vector2d keeper(KEEPER_X, KEEPER_Y);
    _walk((b - keeper).norm() > KEEPER_PUSH_RADIUS ? move_to(keeper, 0.0) : push());
  } else if (number == closest) {
    last_branch = Branch::NEAREST;
    _walk(ball_lost ? TURN_IN_PLACE : push());
  } else if (number == second_closest) {
    last_branch = Branch::SECOND_NEAREST;
    _walk(ball_lost ? TURN_IN_PLACE : move_to(secondary_pos, 0.0));
  } else {
    last_branch = Branch::EVERYONE_ELSE;
    _walk(ball_lost ? TURN_IN_PLACE : move_to(beam_pose, 0.0));
  }
  ball_tracking.track();
}
