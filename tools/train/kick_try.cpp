// Tries the player's kick skill in the physics world of the stand-in server:
//   kick_try KICK_YAML NETWORK left|right TRIES SEED [latency CYCLES] [from walking|standing] [hold SECONDS] [trace]
//   kick_try ranges
// Each try puts one robot upright at (-5, 0) with a seeded heading and lets the walking network (each command acting
// from the cycle after the next, as in the server's default loop; "latency 0" at once) bring it to the kick as the
// player's approach does ("from walking", the default): 0.5 s of standing, then walking at a seeded arrival command
// (forward 0 to 0.3 m/s, sideways up to 0.1 m/s and turning up to 0.3 rad/s either way) for 1.5 s and a seeded part
// of a gait period (the walk hands over at any phase of its gait), then "hold" seconds (0 unless given) of the walk's
// standing step; the ball is then put where the approach's kick pose has it in the heading frame of the torso, within
// the pose's tolerances (0.38 to 0.48 m ahead of the torso, that is 0.15 to 0.25 m ahead of the sole's front edge in
// the walking pose, and 0.106 m to the kicking foot's side, up to 4 cm either way). "from standing" stands the robot
// for 1 s and a seeded part of a gait period with the walking network instead, then puts the ball in front of the
// chosen foot (0.15 to 0.25 m between the sole's front edge and the ball, its centre up to 3 cm to either side of the
// foot's middle line). Then the player's "Kick" runs as the decision rules run it (the world model's ball estimate
// is the true ball), hands back to the walking network standing, and the ball is followed until it rests (below 0.05
// m/s) or 10 s have passed. The aim is the torso's heading when the kick starts.
// One line per try: the ball's travel along the aim [m], its direction error [deg] (the angle from the aim to the
// ball's way, positive to the left, 180 for a ball that moved less than 0.2 m), whether the robot stood at the end
// (torso above 0.5 m and within 25 deg of upright, never below 0.3 m on the way), when the routine ended and from
// when the robot stood tall again (after the routine, never fallen, the torso above 0.55 m and within 15 deg of
// upright for 0.5 s) [s after the kick's start]. Then a summary line "score S median_travel M p10_travel P
// median_error E median_direction D standing K/N longest L stood_tall T/N median_stood A longest_stood B" (E the median
// of the errors' sizes, D of the signed errors, A and B over the T tries that stood tall) with S, for searches, the
// mean over the tries of 2 × the share of the first 3 s after the kick's start with the robot up (as above), plus, with
// k = min(travel, 12) / 6 - min(error, 90) / 30, 1 + k for a robot standing at the end and k / 4 for one that is not (a
// fall onto the ball sends it far, and must not pay). "kick_try ranges" prints each joint's readable name and range in
// degrees, for the search.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iostream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "behavior/walk.hpp"
#include "behavior/walk_observation.hpp"
#include "decision_maker/kick_approach.hpp"
#include "represetations/spatial.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "sim/worlds/physics/t1_model.hpp"
#include "skills/kick/kick.hpp"
#include "tools/train/skill_rig.hpp"
#include "tools/train/try_arguments.hpp"
#include "utils/units.hpp"

using sim::JointCommand;
using sim::PhysicsWorld;
using sim::RobotSensors;

namespace {

constexpr double STAND_BEFORE = 1.0;     // [s] of standing before the ball is put down, from standing
constexpr double STAND_FIRST = 0.5;      // [s] of standing before the walk, from walking
constexpr double WALK_BEFORE = 1.5;      // [s] of walking at the arrival command (and a part of a gait period)
constexpr double ARRIVE_FORWARD = 0.3;   // [m/s] the arrival command's forward speed, from 0 to this
constexpr double ARRIVE_SIDEWAYS = 0.1;  // [m/s] its sideways speed, either way
constexpr double ARRIVE_TURN = 0.3;      // [rad/s] its turn, either way
constexpr double FOLLOW = 10.0;          // [s] the ball is followed for at most, from the kick's start
constexpr double STAND_AFTER = 1.0;      // [s] of standing after the routine before the robot is judged
constexpr double REST_SPEED = 0.05;      // [m/s] a ball slower than this rests
constexpr double MOVED = 0.2;            // [m] a ball that moved less has no direction
constexpr double UP_HEIGHT = 0.5;        // [m]
constexpr double UP_COS = 0.906;         // cos 25 deg
constexpr double AHEAD_LOW = 0.15;       // [m] ball centre ahead of the sole's front edge, from
constexpr double AHEAD_HIGH = 0.25;      // [m] to
constexpr double SIDEWAYS = 0.03;        // [m] ball centre off the foot's middle line, either way
constexpr double TRAVEL_FULL = 12.0;     // [m] where the score stops growing with the travel
constexpr double ERROR_WORST = 90.0;     // [deg] where the score stops falling with the direction error
constexpr double BALL_RADIUS = 0.11;     // [m]
constexpr double START_X = -5.0;         // [m]
constexpr double UPRIGHT_WINDOW = 3.0;   // [s] after the kick's start in which the upright time counts
constexpr double TALL_HEIGHT = 0.55;     // [m] the torso of a robot standing again after the kick
constexpr double TALL_COS = 0.966;       // cos 15 deg: its tilt from upright at most
constexpr double TALL_HOLD = 0.5;        // [s] for this long

struct Result {
  double travel = 0;   // [m] along the aim
  double error = 180;  // [deg]
  bool standing = false;
  double finished_at = -1;  // [s] after the kick's start, -1 if the routine did not end
  double upright = 0;       // [s] of the first UPRIGHT_WINDOW after the kick's start with the robot up
  double stood_at = -1;     // [s] after the kick's start, from when the robot stood tall again, -1 if never
};

// how a try brings the robot to the kick
struct Arrival {
  bool walking = true;  // walking at a seeded command, else standing still
  double hold = 0.0;    // [s] of the walk's standing step after the walking
};

Result try_once(const std::filesystem::path& kick_file, const std::filesystem::path& network, bool left, int latency,
                const Arrival& arrival, std::mt19937_64& rng, bool trace) {
  std::array<sim::RobotName, 1> ids{sim::RobotName{0, 1}};
  PhysicsWorld world(ids);
  using Uniform = std::uniform_real_distribution<double>;
  const double heading = Uniform(-std::numbers::pi, std::numbers::pi)(rng);
  const double ahead = Uniform(AHEAD_LOW, AHEAD_HIGH)(rng);
  const double sideways = Uniform(-SIDEWAYS, SIDEWAYS)(rng);
  // the walk hands over at any phase of its gait
  const double phase = Uniform(0.0, 1.0 / WALK_GAIT_FREQUENCY)(rng);
  // drawn only for walking arrivals, so that the tries from standing stay those of the seed
  Eigen::Vector3d command = Eigen::Vector3d::Zero();
  double pose_ahead = 0, pose_side = 0;
  if (arrival.walking) {
    command = {Uniform(0.0, ARRIVE_FORWARD)(rng), Uniform(-ARRIVE_SIDEWAYS, ARRIVE_SIDEWAYS)(rng),
               Uniform(-ARRIVE_TURN, ARRIVE_TURN)(rng)};
    pose_ahead = Uniform(KICK_BALL_AHEAD - KICK_AHEAD_TOLERANCE, KICK_BALL_AHEAD + KICK_AHEAD_TOLERANCE)(rng);
    pose_side = Uniform(-KICK_SIDE_TOLERANCE, KICK_SIDE_TOLERANCE)(rng);
  }
  world.place_robot(0, START_X, 0, heading);
  for (int j = 0; j < t1::JOINT_COUNT; ++j)
    world.set_joint_command(0, j,
                            JointCommand{t1::DEFAULT_POSE[static_cast<std::size_t>(j)], 0,
                                         static_cast<double>(t1::WALK_KP[static_cast<std::size_t>(j)]),
                                         static_cast<double>(t1::WALK_KV[static_cast<std::size_t>(j)]), 0});
  world.place_ball(Eigen::Vector3d(25, 17, BALL_RADIUS));

  SkillRig rig;
  Eigen::Vector3d previous_pos = world.sensors(0).torso_pos;
  // the world model's ball estimate is the true ball
  const auto sense = [&] {
    take_in(rig, world, previous_pos);
    rig.modeling->ball_abs_pos = world.ball_pos();
  };
  sense();
  Kick kick(rig.perception, *rig.modeling, rig.action, kick_file);
  Walk walk(rig.perception, *rig.modeling, rig.action, network);

  std::deque<std::string> replies;  // sent and not acting yet, oldest first
  const auto cycle = [&] {
    send_reply(rig, replies, static_cast<std::size_t>(latency), world);
    world.step_cycle();
    sense();
  };
  const auto walk_until = [&](double until, const Eigen::Vector3d& walk_command) {
    while (world.time() < until - 1e-9) {
      walk.execute(walk_command);
      cycle();
    }
  };
  Result result;
  if (arrival.walking) {
    walk_until(STAND_FIRST, Eigen::Vector3d::Zero());
    walk_until(STAND_FIRST + WALK_BEFORE + phase, command);
    walk_until(STAND_FIRST + WALK_BEFORE + phase + arrival.hold, Eigen::Vector3d::Zero());
  } else {
    walk_until(STAND_BEFORE + phase, Eigen::Vector3d::Zero());
  }

  const sim::T1Body& foot = sim::T1_BODIES[left ? sim::T1_FOOT_L : sim::T1_FOOT_R];
  const double yaw = yaw_from_quat_wxyz(rig.perception.quat_pos);
  const Eigen::Vector3d forward(std::cos(yaw), std::sin(yaw), 0), side(-std::sin(yaw), std::cos(yaw), 0);
  const Eigen::Vector3d sole = world.body_position(0, left ? sim::T1_FOOT_L : sim::T1_FOOT_R);
  Eigen::Vector3d ball =
      arrival.walking
          ? Eigen::Vector3d(rig.perception.torso_pos + forward * pose_ahead +
                            side * ((left ? KICK_BALL_SIDE : -KICK_BALL_SIDE) + pose_side))
          : Eigen::Vector3d(sole + forward * (foot.shape_pos[0] + foot.shape_size[0] + ahead + BALL_RADIUS) +
                            side * sideways);
  ball.z() = BALL_RADIUS;
  world.place_ball(ball);
  sense();

  const double start = world.time();
  bool kicking = true, first = true, fell = false;
  int resting = 0;
  double tall_since = -1;  // [s] game time from which the torso has stood tall after the routine, -1 if not now
  while (world.time() < start + FOLLOW) {
    if (kicking && kick.execute(first)) {
      kicking = false;
      result.finished_at = world.time() - start;
    }
    first = false;
    if (!kicking) walk.execute(Eigen::Vector3d::Zero());
    cycle();
    const RobotSensors s = world.sensors(0);
    fell = fell || s.torso_pos.z() < t1::FALLEN_HEIGHT;
    const bool up = s.torso_pos.z() > UP_HEIGHT && s.torso_rotation()(2, 2) > UP_COS;
    if (up && !fell && world.time() <= start + UPRIGHT_WINDOW + 1e-9) result.upright += PhysicsWorld::CYCLE;
    resting = world.ball_vel().norm() < REST_SPEED ? resting + 1 : 0;
    const bool tall = !kicking && !fell && s.torso_pos.z() > TALL_HEIGHT && s.torso_rotation()(2, 2) > TALL_COS;
    tall_since = !tall ? -1 : tall_since < 0 ? world.time() : tall_since;
    if (result.stood_at < 0 && tall_since >= 0 && world.time() - tall_since >= TALL_HOLD - 1e-9)
      result.stood_at = tall_since - start;
    if (trace && std::lround((world.time() - start) / PhysicsWorld::CYCLE) % 5 == 0)
      std::cout << "  t " << world.time() - start << (kicking ? " kick" : " walk") << " torso " << s.torso_pos.z()
                << " up " << s.torso_rotation()(2, 2) << " x up " << s.torso_rotation()(2, 0) << " y up "
                << s.torso_rotation()(2, 1) << " ball " << world.ball_pos().transpose() << " speed "
                << world.ball_vel().norm() << "\n";
    if (!kicking && world.time() >= start + std::max(result.finished_at + STAND_AFTER, UPRIGHT_WINDOW) - 1e-9 &&
        resting > 5)
      break;
  }
  const RobotSensors s = world.sensors(0);
  result.standing = !fell && !kicking && s.torso_pos.z() > UP_HEIGHT && s.torso_rotation()(2, 2) > UP_COS;
  const Eigen::Vector3d way = world.ball_pos() - ball;
  result.travel = way.dot(forward);
  if (way.head<2>().norm() >= MOVED)
    result.error = rad_to_deg(wrap_to(std::atan2(way.y(), way.x()) - yaw, -std::numbers::pi, std::numbers::pi));
  return result;
}

// the value at fraction q of the sorted values (nearest rank)
double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto k = static_cast<std::size_t>(std::lround(q * static_cast<double>(values.size() - 1)));
  return values[k];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "ranges") {
    for (const t1::JointFacts& joint : t1::JOINTS)
      std::cout << joint.readable << " " << rad_to_deg(joint.lower) << " " << rad_to_deg(joint.upper) << "\n";
    return 0;
  }
  bool trace = false;
  std::string latency_text = "1", from = "walking", hold_text = "0";
  const bool usage = argc < 6 || !read_keywords(argc, argv, 6, {{"trace", &trace}},
                                                {{"latency", &latency_text}, {"from", &from}, {"hold", &hold_text}});
  long long tries = 0;
  std::uint64_t seed = 0;
  int latency = 0;
  const bool tries_ok = usage || read_tries("kick_try", argv[4], tries);
  const bool seed_ok = usage || read_seed("kick_try", argv[5], seed);
  const bool latency_ok = read_latency("kick_try", latency_text, latency);
  Arrival arrival;
  arrival.walking = from == "walking";
  const bool from_ok = arrival.walking || from == "standing";
  const bool hold_ok = read_number(hold_text, 0.0, 10.0, arrival.hold);
  const std::string foot = usage ? "" : argv[3];
  const bool foot_ok = usage || foot == "left" || foot == "right";
  if (usage || !tries_ok || !seed_ok || !latency_ok || !foot_ok || !from_ok || !hold_ok) {
    if (!foot_ok) std::cerr << "kick_try: foot " << foot << ": should be left or right\n";
    if (!from_ok) std::cerr << "kick_try: from " << from << ": should be walking or standing\n";
    if (!hold_ok) std::cerr << "kick_try: hold " << hold_text << ": should be a number of seconds from 0 to 10\n";
    std::cerr << "usage: kick_try KICK_YAML NETWORK left|right TRIES SEED [latency CYCLES] [from walking|standing] "
                 "[hold SECONDS] [trace]\n"
                 "       kick_try ranges\n";
    return 2;
  }
  try {
    std::mt19937_64 rng(seed);
    std::vector<double> travels, errors, signed_errors;
    std::vector<double> stood;  // [s] stood_at of the tries whose robot stood tall again
    double score = 0, longest = 0;
    int standing = 0;
    for (long long t = 0; t < tries; ++t) {
      const Result r = try_once(argv[1], argv[2], foot == "left", latency, arrival, rng, trace);
      travels.push_back(r.travel);
      errors.push_back(std::fabs(r.error));
      signed_errors.push_back(r.error);
      standing += r.standing ? 1 : 0;
      longest = std::max(longest, r.finished_at < 0 ? 1e9 : r.finished_at);
      if (r.stood_at >= 0) stood.push_back(r.stood_at);
      const double kick_term =
          std::min(r.travel, TRAVEL_FULL) / (TRAVEL_FULL / 2) - std::min(std::fabs(r.error), ERROR_WORST) / 30.0;
      score += 2.0 * r.upright / UPRIGHT_WINDOW + (r.standing ? 1.0 + kick_term : 0.25 * kick_term);
      std::cout << foot << " try " << t << ": travel " << r.travel << " m, error " << r.error << " deg, "
                << (r.standing ? "standing" : "down") << ", routine ended at " << r.finished_at << " s, upright "
                << r.upright << " s, stood tall at " << r.stood_at << " s\n";
    }
    std::cout << "score " << score / static_cast<double>(tries) << " median_travel " << quantile(travels, 0.5)
              << " p10_travel " << quantile(travels, 0.1) << " median_error " << quantile(errors, 0.5)
              << " median_direction " << quantile(signed_errors, 0.5) << " standing " << standing << "/" << tries
              << " longest " << longest << " stood_tall " << stood.size() << "/" << tries << " median_stood "
              << (stood.empty() ? -1 : quantile(stood, 0.5)) << " longest_stood "
              << (stood.empty() ? -1 : quantile(stood, 1.0)) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kick_try: " << e.what() << "\n";
    return 1;
  }
}
