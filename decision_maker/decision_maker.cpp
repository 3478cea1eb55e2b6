#include "decision_maker/decision_maker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "decision_maker/dribble.hpp"
#include "decision_maker/kick_approach.hpp"
#include "decision_maker/motion_targets.hpp"
#include "represetations/beam_poses.hpp"
#include "represetations/t1_joints.hpp"
#include "utils/errors.hpp"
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
  return to_heading_frame(v_world_xy, yaw_from_quat_wxyz(torso_quat_wxyz));
}

double ang_err(double theta_target, double theta) { return wrap_to(theta_target - theta, -PI, PI); }

namespace {
// the attacking rules' data files: the kick's must be given
const DataFiles& checked_files(const DataFiles& files, Tactics tactics) {
  if (tactics == Tactics::ATTACK && files.kick.empty())
    throw DataFileError("the attacking rules kick, and no keyframe file of the kick was given");
  return files;
}
}  // namespace

DecisionMaker::DecisionMaker(Perception& snapshot, Modeling& model, Act& act, int player_number, const DataFiles& files,
                             Tactics rules)
    : perception(snapshot),
      modeling(model),
      action(act),
      walk(snapshot, model, act, checked_files(files, rules).walk_model),
      ball_tracking(snapshot, model, act),
      number(player_number),
      beam_pose(beam_pose_of(player_number)),
      pushing(false),
      geting_up1(false),
      skill_manager(snapshot, model, act, files),
      tactics(rules) {}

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
  kick_pose_before = std::exchange(in_kick_pose, false);
  approach_walked = std::exchange(approach_walking, Eigen::Vector2d::Zero());
  const Eigen::Vector2d b = tactics == Tactics::ATTACK ? _attack_ball() : modeling.ball_abs_pos.head<2>();
  secondary_pos = {std::clamp(b.x() - 2.0, -6.0, 10.0), b.y()};
  _rank(b);

  const std::string& mode = perception.playmode;
  if (mode == "BeforeKickOff" || mode == "Goal_Right" || mode == "Goal_Left") {
    last_branch = Branch::SET_PLAY;
    action.Beam(static_cast<std::int64_t>(beam_pose.x()), static_cast<std::int64_t>(beam_pose.y()), std::int64_t{0});
    geting_up1 = false;
    kicking = false;
    // the attacking rules look for the ball already before play
    if (tactics == Tactics::ATTACK) {
      ball_seen = ball_seen || modeling.is_ball_visible;
      _look(b);
    }
    return;
  }
  if (modeling.is_fallen || geting_up1) {
    last_branch = Branch::GETTING_UP;
    geting_up1 = true;
    kicking = false;
    if (skill_manager.execute("GetUp", skill_manager)) {
      geting_up1 = false;
      _walk(STAND_STILL);
    }
    return;
  }
  if (tactics == Tactics::ATTACK && !fixed_command) {
    _decide_attack(b);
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

namespace {
// after a kick the robot stands this long [s]: the kick hands over with the kicking foot in the air, and the walk
// catches the robot standing (walking after the ball at once, it fell after most kicks)
constexpr double KICK_RECOVERY = 1.0;
// a kick starts only after the robot has stood in the kick pose for this many cycles in a row (1 s): the kick was
// found from a robot standing still; after 0.5 s of standing the robot fell after 86 of 100 kicks through the
// player, after 1 s after 14 of 40
constexpr int KICK_SETTLE_CYCLES = 50;
// a field player of the attacking rules that has lost the ball turns on the spot this fast looking for it [rad/s]:
// the walk's training range (today's rules turn at 0.3); at 1.5 rad/s the team fell more in games, 2 in 5 of its
// falls after walking or turning beyond the walk's range, and the approach's tries found the ball no sooner
constexpr double SEARCH_TURN = 0.5;
// the attacking rules' head: the head yaw's limit [rad] (its joint's range); the sweep before the first sighting at
// LOOK_SWEEP_RATE [rad/s] and the search's pitch LOOK_PITCH [rad] down (the camera's view of 60 deg up and down then
// reaches the ball from 0.1 m to 5 m away); a head looking where the ball should be pitches down to it (the camera
// about CAMERA_OVER_BALL [m] above the ball's centre), less LOOK_ABOVE [rad] so that a ball farther off stays in view
constexpr double HEAD_YAW_LIMIT = t1::JOINTS[JointsList::HEAD_YAW].upper;
constexpr double LOOK_SWEEP_RATE = 1.5;
constexpr double LOOK_PITCH = 0.5;
constexpr double CAMERA_OVER_BALL = 0.98;
constexpr double LOOK_ABOVE = 0.15;
// how long a set play's taker stays off the ball after its kick [s]
constexpr double SET_PLAY_BAR = 5.0;
// the keeper guards this far out from the goal line's centre towards the ball [m], at most GUARD_Y to a side
constexpr double GUARD_OUT = 1.0;
constexpr double GUARD_Y = 1.2;
// the keeper goes for the ball when it is at most this far from the keeper point [m]
constexpr double CLEAR_RADIUS = 4.0;
// the keeper's clearing aim stays within this of straight up the field [rad]
constexpr double CLEAR_AIM_LIMIT = 1.2;
// the second nearest waits this far behind the ball towards the own goal and this far to its side [m]
constexpr double SUPPORT_BEHIND = 2.0;
constexpr double SUPPORT_SIDE = 1.0;
// the others block on the way from the ball to their goal, each at its own place: a share of the way out from
// the goal and metres to the left of it (facing the ball), by player number 2 to 7, apart enough that teammates
// do not walk into each other
struct BlockPlace {
  double share;
  double side;  // [m]
};
constexpr std::array<BlockPlace, 6> BLOCK_PLACES = {
    {{0.25, 2.5}, {0.25, -2.5}, {0.45, 4.0}, {0.45, -4.0}, {0.65, 2.0}, {0.65, -2.0}}};
// a set play's taker barred from the ball waits this far behind it, towards its own goal [m]
constexpr double BARRED_BEHIND = 1.5;
// the carrier walks the ball to a point this far behind the opponent goal line [m], at most DRIBBLE_GOAL_Y to a
// side of its centre, level with the ball where it can (inside the goal's 1.83 m)
constexpr double DRIBBLE_BEYOND_GOAL = 1.5;
constexpr double DRIBBLE_GOAL_Y = 1.2;
// the carrier shoots (kicks) when the ball is at most shoot_range (SHOOT_RANGE unless told) from the opponent goal's
// centre and at most SHOOT_MAX_Y to a side [m], outside the 3 m within which a keeper of today's rules comes out
// (a range beyond WHOLE_FIELD shoots from anywhere); it aims SHOOT_GOAL_Y to the ball's side of the goal's
// centre, past a keeper standing in it
constexpr double SHOOT_MAX_Y = 4.0;
constexpr double WHOLE_FIELD = 62.0;
constexpr double SHOOT_GOAL_Y = 0.8;
// the carrier's ball is held when it stays within STALL_MOVE of one place for STALL_TIME while the carrier walks
// through it from within STALL_NEAR; the carrier then walks it SIDESTEP_ANGLE off the way to the goal for
// SIDESTEP_TIME, towards the field's middle when the ball is more than SIDESTEP_MIDDLE to a side, else the other
// way than the last time
constexpr double STALL_MOVE = 0.3;       // [m]
constexpr double STALL_TIME = 2.0;       // [s]
constexpr double STALL_NEAR = 1.0;       // [m]
constexpr double SIDESTEP_ANGLE = 1.05;  // [rad], 60 deg
constexpr double SIDESTEP_TIME = 2.5;    // [s]
constexpr double SIDESTEP_MIDDLE = 2.0;  // [m]

// whether the play mode is a kick-off, kick-in, corner kick or free kick of the side ("left" or "right"): the set
// plays whose taker may not touch the ball a second time before another robot
bool set_play_of(std::string_view mode, std::string_view side) {
  const bool left = side == "left";
  for (const std::string_view name : {"KickOff_", "KickIn_", "corner_kick_", "free_kick_", "direct_free_kick_"}) {
    if (mode.substr(0, name.size()) != name) continue;
    const std::string_view rest = mode.substr(name.size());
    return rest == (left ? "Left" : "Right") || rest == (left ? "left" : "right");
  }
  return false;
}
}  // namespace

void DecisionMaker::_walk_facing_ball(const Eigen::Vector2d& target, const Eigen::Vector2d& b) {
  const Eigen::Vector2d position = perception.torso_pos.head<2>();
  const Eigen::Vector2d to_ball = b - target;
  _walk(walk_to_point(position, yaw_from_quat_wxyz(perception.quat_pos), detour_round_ball(position, target, b),
                      std::atan2(to_ball.y(), to_ball.x())));
}

bool DecisionMaker::_approach_and_kick(const Eigen::Vector2d& b, double aim) {
  const KickApproach approach = approach_kick(perception.torso_pos.head<2>(), yaw_from_quat_wxyz(perception.quat_pos),
                                              b, aim, kick_left_foot, kick_pose_before, approach_walked);
  kick_left_foot = approach.left_foot;
  in_kick_pose = approach.in_pose;
  if (!approach.in_pose) {
    approach_walking = approach.command.head<2>();
    _walk(approach.command);
    return false;
  }
  if (!kick_pose_before) standing_cycles = 0;
  if (standing_cycles < KICK_SETTLE_CYCLES) {
    ++standing_cycles;
    _walk(STAND_STILL);
    return false;
  }
  last_branch = Branch::KICKING;
  kicking = true;
  in_kick_pose = false;
  ++kicks;
  if (skill_manager.execute("Kick", skill_manager)) kicking = false;
  return true;
}

void DecisionMaker::_decide_attack(const Eigen::Vector2d& b) {
  const Branch last_branch_before = last_branch;
  ball_seen = ball_seen || modeling.is_ball_visible;
  // a ball never seen, or not seen for BALL_LOST_TIME, is looked for below, turning on the spot
  const bool ball_lost = !ball_seen || perception.clock - modeling.ball_last_seen > BALL_LOST_TIME;
  if (!ball_lost) searching = false;
  if (kicking) {
    last_branch = Branch::KICKING;
    if (skill_manager.execute("Kick", skill_manager)) {
      kicking = false;
      recovering_until = perception.clock + KICK_RECOVERY;
      _walk(STAND_STILL);
    }
    return;
  }
  if (perception.clock < recovering_until) {
    // the walk sets the kicking foot down and catches the robot, standing
    last_branch = Branch::KICKING;
    _walk(STAND_STILL);
    _look(b);
    return;
  }
  const std::string& mode = perception.playmode;
  const bool ours = set_play_of(mode, perception.my_side);
  // the taker of the team's set play is the nearest when the set play ends; for SET_PLAY_BAR after, the second
  // nearest carries the ball in its place (every player judges it by its own ranking)
  if (ours) {
    set_play_taker = closest;
  } else if (set_play_taker != 0) {
    taker_barred_until = perception.clock + SET_PLAY_BAR;
    barred_taker = set_play_taker;
    set_play_taker = 0;
  }
  const bool taker_barred = perception.clock < taker_barred_until && closest == barred_taker;
  if (taker_barred && number == barred_taker) barred_until = std::max(barred_until, taker_barred_until);
  const int carrier = taker_barred && number != barred_taker ? second_closest : closest;
  const Eigen::Vector2d own_goal(-GOAL_X, 0.0), goal(GOAL_X, 0.0);
  if (number == 1) {
    last_branch = Branch::GOALKEEPER;
    const Eigen::Vector2d keeper(KEEPER_X, KEEPER_Y);
    const Eigen::Vector2d away = b - own_goal;
    if ((b - keeper).norm() <= CLEAR_RADIUS && !ball_lost) {
      const double aim = std::clamp(std::atan2(away.y(), away.x()), -CLEAR_AIM_LIMIT, CLEAR_AIM_LIMIT);
      if (_approach_and_kick(b, aim)) {
        if (ours) barred_until = perception.clock + SET_PLAY_BAR;
        return;
      }
    } else {
      const Eigen::Vector2d guard = own_goal + GUARD_OUT * away / (away.norm() + 1e-08);
      _walk_facing_ball({guard.x(), std::clamp(guard.y(), -GUARD_Y, GUARD_Y)}, b);
    }
  } else if (ball_lost) {
    // turning on the spot, all the way round, starting towards the side where the ball was last thought to be
    last_branch = number == closest ? Branch::NEAREST : Branch::EVERYONE_ELSE;
    if (!searching) {
      const Eigen::Vector2d to_ball = b - perception.torso_pos.head<2>();
      search_left = ang_err(std::atan2(to_ball.y(), to_ball.x()), yaw_from_quat_wxyz(perception.quat_pos)) >= 0.0;
      searching = true;
    }
    _walk({0.0, 0.0, search_left ? SEARCH_TURN : -SEARCH_TURN});
  } else if (number == carrier && perception.clock >= barred_until) {
    last_branch = Branch::NEAREST;
    // a ball that stays put while the carrier walks through it is held by an opponent pushing back: the carrier
    // walks it off to a side for a while, past the opponent, and then on to the goal again
    const Eigen::Vector2d position = perception.torso_pos.head<2>();
    const bool in_range =
        (goal - b).norm() < shoot_range && (std::fabs(b.y()) < SHOOT_MAX_Y || shoot_range > WHOLE_FIELD);
    if ((b - stall_ball).norm() > STALL_MOVE || (position - b).norm() > STALL_NEAR || !carrying ||
        last_branch_before != Branch::NEAREST) {
      stall_ball = b;
      stall_since = perception.clock;
    } else if (perception.clock - stall_since > STALL_TIME && perception.clock >= sidestep_until) {
      sidestep_until = perception.clock + SIDESTEP_TIME;
      // towards the middle of the field, or the other way than the last time near it
      sidestep_left = std::fabs(b.y()) > SIDESTEP_MIDDLE ? b.y() < 0.0 : !sidestep_left;
      stall_ball = b;
      stall_since = perception.clock;
    }
    Eigen::Vector2d target(GOAL_X + DRIBBLE_BEYOND_GOAL, std::clamp(b.y(), -DRIBBLE_GOAL_Y, DRIBBLE_GOAL_Y));
    if (perception.clock < sidestep_until) {
      const double turn = sidestep_left ? SIDESTEP_ANGLE : -SIDESTEP_ANGLE;
      target = b + Eigen::Vector2d(std::cos(turn) * (target - b).x() - std::sin(turn) * (target - b).y(),
                                   std::sin(turn) * (target - b).x() + std::cos(turn) * (target - b).y());
    } else if (in_range) {
      const Eigen::Vector2d corner(GOAL_X, b.y() >= 0.0 ? SHOOT_GOAL_Y : -SHOOT_GOAL_Y);
      const Eigen::Vector2d to_corner = corner - b;
      carrying = false;
      if (_approach_and_kick(b, std::atan2(to_corner.y(), to_corner.x()))) {
        if (ours) barred_until = perception.clock + SET_PLAY_BAR;
        return;
      }
      _look(b);
      return;
    }
    const Dribble step = dribble(position, yaw_from_quat_wxyz(perception.quat_pos), b, target, carrying);
    carrying = step.carrying;
    _walk(step.command);
  } else if (number == carrier) {
    // a set play's taker, barred from the ball: it steps back behind the ball, out of its teammates' way
    last_branch = Branch::SUPPORT;
    const Eigen::Vector2d back = own_goal - b;
    _walk_facing_ball(b + BARRED_BEHIND * back / (back.norm() + 1e-08), b);
  } else if (number == closest || number == second_closest) {
    // the second nearest waits behind the carrier, between the ball and the own goal and off to a side, for a
    // ball that an opponent pushes past the carrier
    last_branch = Branch::SUPPORT;
    const Eigen::Vector2d back = (own_goal - b) / ((own_goal - b).norm() + 1e-08);
    const Eigen::Vector2d left(-back.y(), back.x());
    const double side = (perception.torso_pos.head<2>() - b).dot(left) >= 0.0 ? 1.0 : -1.0;
    _walk_facing_ball(b + SUPPORT_BEHIND * back + side * SUPPORT_SIDE * left, b);
  } else {
    last_branch = Branch::BLOCK;
    const Eigen::Vector2d way = b - own_goal;
    const Eigen::Vector2d across(-way.y(), way.x());
    const BlockPlace& place = BLOCK_PLACES[static_cast<std::size_t>(number - 2)];
    _walk_facing_ball(own_goal + place.share * way + place.side * across / (across.norm() + 1e-08), b);
  }
  _look(b);
}

Eigen::Vector2d DecisionMaker::_attack_ball() const {
  return modeling.ball_sighting ? modeling.ball_sighting->head<2>() : modeling.ball_abs_pos.head<2>();
}

void DecisionMaker::_look(const Eigen::Vector2d& b) {
  if (ball_seen && perception.clock - modeling.ball_last_seen < BallTracking::SERVO_WINDOW) {
    ball_tracking.track();
    return;
  }
  if (!ball_seen && !searching) {
    // from side to side and back, at LOOK_SWEEP_RATE
    const double u = std::fmod(perception.clock * LOOK_SWEEP_RATE, 4.0 * HEAD_YAW_LIMIT);
    ball_tracking.look_towards(LOOK_PITCH, u < 2.0 * HEAD_YAW_LIMIT ? u - HEAD_YAW_LIMIT : 3.0 * HEAD_YAW_LIMIT - u);
    return;
  }
  if (searching) {
    // as far as the head turns, the way the robot turns: the camera's view reaches 150 deg round ahead of the body
    ball_tracking.look_towards(LOOK_PITCH, search_left ? HEAD_YAW_LIMIT : -HEAD_YAW_LIMIT);
    return;
  }
  // where the ball should be: its bearing from the torso, and down by the camera's height over its distance
  const Eigen::Vector2d to_ball = b - perception.torso_pos.head<2>();
  ball_tracking.look_towards(std::atan2(CAMERA_OVER_BALL, to_ball.norm()) - LOOK_ABOVE,
                             ang_err(std::atan2(to_ball.y(), to_ball.x()), yaw_from_quat_wxyz(perception.quat_pos)));
}
