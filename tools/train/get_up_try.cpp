// Tries the player's get-up skill in the physics world of the stand-in server:
//   get_up_try FRONT_YAML BACK_YAML NEUTRAL_YAML NETWORK front|back|left|right TRIES SEED [trace] [states FILE]
//              [spread RAD] [latency CYCLES] [from-side] [neighbour front|back|left|right|upright] [gap M]
//              [at behind|ahead|left|right] [again]
// Each try lays one robot on its front, back, left or right side with its joints a little away from the default
// pose (seeded: each joint within ±RAD of it, 0.1 rad unless "spread" says otherwise), then runs the skills manager's
// "GetUp" as the decision rules do (with a fallen flag from the torso height), applies the commands it appends as the
// server would, and, once the routine has finished, the walking network's standing step for 1 s. A try succeeds when
// within 10 s of game time (15 s from a side, where the neutral pose must first roll the robot onto its back or front)
// the routine has finished and, 1 s of standing later, the torso is above 0.6 m and upright (its z axis within 25 deg
// of the vertical). With "states FILE", the robot's motion state (sim::RobotState, place and heading taken out) at the
// end of each routine that leaves it still up (torso above 0.5 m and within 37 deg of upright) goes to FILE as a line
// of numbers, added to what it holds: the training's get-up starts. The commands of a cycle act from the cycle after
// the next, as the server's default loop applies each reply one cycle late; "latency 0" applies them at once (the
// sequential loop), "latency 2" two cycles late. With "trace", the torso's height and lean, the left leg's pitch joints
// and the pitch rate every 0.1 s of each try. One line per try, then a summary line "score S successes K/N peak P
// upright U" (S: a smooth score for searches; P: the mean over the tries of the best height × uprightness the torso
// reached on the way with both knees off the floor, for searches that need to tell apart routines that all end on the
// floor; U: the mean seconds of a try with the torso above 0.45 m and within 30 deg of upright, for searches that need
// to tell apart routines that rise but fall again). With "from-side", the get-up chooses a routine for a robot held
// at rest on a side (GetUp::from_side). With "neighbour POSTURE", a second robot lies (or stands) in that posture
// GAP m (0.45 unless "gap" says otherwise) behind the tried robot's back, with its heading: a neighbour against it,
// as among other robots. A lying neighbour's joints hold the default pose (gains 20 and 2); a standing one stands
// by the walking network's standing step, with the same latency, and the summary line then adds "neighbour fell F"
// for the tries in which it fell. With "again", a robot that is fallen (torso
// below 0.3 m) after its routine gets up again, as the decision rules have it, until the try's time is up: a try then
// succeeds when 1 s of standing after any routine that finished in time finds the torso up. With "at PLACE", the
// neighbour is GAP m from the tried robot in another direction of its heading: "ahead" (before the trunk's front as
// it stood: at the feet of a robot lying on its back, at the head of one on its front), "left" or "right" of it
// (beside its trunk), or "behind" (the default).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "behavior/walk.hpp"
#include "represetations/t1_body.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "sim/worlds/physics/scene.hpp"
#include "sim/worlds/physics/t1_model.hpp"
#include "skills/keyframe/get_up/get_up.hpp"
#include "skills/skills_manager.hpp"
#include "tools/train/skill_rig.hpp"
#include "tools/train/try_arguments.hpp"
#include "utils/units.hpp"

using sim::JointCommand;
using sim::PhysicsWorld;
using sim::Posture;
using sim::RobotSensors;

namespace {

constexpr double LIMIT = 10.0;       // [s] to be up from the back or front
constexpr double SIDE_LIMIT = 15.0;  // [s] to be up from a side
constexpr double STAND_CHECK = 1.0;  // [s] of standing after the routine
constexpr double UP_HEIGHT = t1::UP_HEIGHT;
constexpr double UP_COS = 0.906;                        // cos 25 deg
constexpr double UP_HEIGHT_FULL = t1::STANDING_HEIGHT;  // where the smooth scores stop growing
constexpr double KNEE_CLEAR = 0.15;  // [m] both knee joints above this: the robot is on its feet, not kneeling
constexpr double STATE_HEIGHT = t1::HANDED_OVER_HEIGHT;  // torso height and
constexpr double STATE_COS = 0.8;  // z axis within 37 deg of the vertical: a routine's end state is written
constexpr double UPRIGHT_HEIGHT = t1::DOWN_HEIGHT;  // torso height and
constexpr double UPRIGHT_COS = 0.866;               // z axis within 30 deg of the vertical: counted as upright time

struct Result {
  bool success = false;
  double finished_at = -1;  // [s] when the routine finished, -1 if it did not
  double height = 0;        // [m] torso height at the check (or at the end)
  double up = 0;            // z axis's vertical component then
  // best of min(height, UP_HEIGHT_FULL) / UP_HEIGHT_FULL × max(up, 0) over the try while both knees are off the
  // floor (so that kneeling upright does not count)
  double peak = 0;
  double upright = 0;           // [s] of the try with the torso above 0.45 m and within 30 deg of upright
  bool neighbour_fell = false;  // the neighbour's torso went below the fallen height
};

// the second robot of a try: how it lies and how far behind the tried robot's back [m]
struct Neighbour {
  Posture posture = Posture::UPRIGHT;
  double gap = 0.45;
  // direction from the tried robot in its heading's frame (forward, left): behind
  double forward = -1;
  double left = 0;
};

Result try_once(const DataFiles& files, const std::filesystem::path& network, Posture posture, double spread,
                int latency, std::mt19937_64& rng, bool trace, std::ostream* states, bool from_side,
                const std::optional<Neighbour>& neighbour, bool again) {
  const double limit = posture == Posture::ON_BACK || posture == Posture::ON_FRONT ? LIMIT : SIDE_LIMIT;
  const std::array<sim::RobotName, 2> ids{sim::RobotName{0, 1}, sim::RobotName{1, 1}};
  PhysicsWorld world(std::span<const sim::RobotName>(ids.data(), neighbour ? 2 : 1));
  std::uniform_real_distribution<double> noise(-spread, spread);
  std::array<double, t1::JOINT_COUNT> angles = t1::DEFAULT_POSE;
  for (double& a : angles) a += noise(rng);
  const double heading = std::uniform_real_distribution<double>(-3.14, 3.14)(rng);
  world.place_robot(0, 0, 0, heading, posture, angles);
  // the joints hold the pose they were laid in until the first command
  for (int j = 0; j < t1::JOINT_COUNT; ++j)
    world.set_joint_command(0, j, JointCommand{angles[static_cast<std::size_t>(j)], 0, 20, 2, 0});
  if (neighbour) {
    const double c = std::cos(heading);
    const double s = std::sin(heading);
    world.place_robot(1, neighbour->gap * (neighbour->forward * c - neighbour->left * s),
                      neighbour->gap * (neighbour->forward * s + neighbour->left * c), heading, neighbour->posture);
    for (int j = 0; j < t1::JOINT_COUNT; ++j)
      world.set_joint_command(1, j, JointCommand{t1::DEFAULT_POSE[static_cast<std::size_t>(j)], 0, 20, 2, 0});
  }
  world.place_ball(Eigen::Vector3d(25, 17, 0.11));

  SkillRig rig;
  Eigen::Vector3d previous_pos = world.sensors(0).torso_pos;
  take_in(rig, world, previous_pos);
  // a standing neighbour: its own rig and walk
  const bool standing = neighbour && neighbour->posture == Posture::UPRIGHT;
  std::unique_ptr<SkillRig> other_rig;
  std::unique_ptr<Walk> other_walk;
  std::deque<std::string> other_replies;
  Eigen::Vector3d other_previous = Eigen::Vector3d::Zero();
  if (standing) {
    other_rig = std::make_unique<SkillRig>();
    other_previous = world.sensors(1).torso_pos;
    take_in(*other_rig, world, other_previous, 1);
    other_walk = std::make_unique<Walk>(other_rig->perception, *other_rig->modeling, other_rig->action, network);
  }
  SkillsManager skills(rig.perception, *rig.modeling, rig.action, files);
  static_cast<GetUp&>(skills.get_skill_object("GetUp")).from_side = from_side;
  Walk walk(rig.perception, *rig.modeling, rig.action, network);

  Result result;
  bool getting_up = true;
  std::deque<std::string> replies;  // sent and not acting yet, oldest first
  while (world.time() < limit + STAND_CHECK + 1e-9) {
    if (again && !getting_up && rig.modeling->is_fallen) getting_up = true;
    if (getting_up) {
      if (skills.execute("GetUp", skills)) {
        getting_up = false;
        result.finished_at = world.time();
        const RobotSensors at_end = world.sensors(0);
        if (states && at_end.torso_pos.z() > STATE_HEIGHT && at_end.torso_rotation()(2, 2) > STATE_COS) {
          const std::array<double, sim::RobotState::SIZE> state = world.robot_state(0).flat();
          for (std::size_t k = 0; k < state.size(); ++k) *states << (k ? " " : "") << state[k];
          *states << "\n";
        }
        walk.execute(Eigen::Vector3d::Zero());
      }
    } else {
      walk.execute(Eigen::Vector3d::Zero());
    }
    send_reply(rig, replies, static_cast<std::size_t>(latency), world);
    if (standing) {
      other_walk->execute(Eigen::Vector3d::Zero());
      send_reply(*other_rig, other_replies, static_cast<std::size_t>(latency), world, 1);
    }
    world.step_cycle();
    take_in(rig, world, previous_pos);
    if (standing) take_in(*other_rig, world, other_previous, 1);
    const RobotSensors s = world.sensors(0);
    const Eigen::Matrix3d R = rig.modeling->torso_xmat;
    result.height = s.torso_pos.z();
    result.up = R(2, 2);
    if (trace && std::lround(world.time() / PhysicsWorld::CYCLE) % 5 == 0)
      std::cout << "  t " << world.time() << (getting_up ? " get-up" : " walk") << " torso " << result.height << " up "
                << result.up << " trunk x up " << R(2, 0) << " y up " << R(2, 1) << " left hip, knee, ankle pitch "
                << std::lround(rad_to_deg(s.joint_angle[JointsList::LEFT_HIP_PITCH])) << " "
                << std::lround(rad_to_deg(s.joint_angle[JointsList::LEFT_KNEE_PITCH])) << " "
                << std::lround(rad_to_deg(s.joint_angle[JointsList::LEFT_ANKLE_PITCH])) << " pitch rate " << s.gyro.y()
                << "\n";
    // the shank bodies' origins are the knee joints
    if (world.body_position(0, sim::T1_SHANK_L).z() > KNEE_CLEAR &&
        world.body_position(0, sim::T1_SHANK_R).z() > KNEE_CLEAR) {
      const double rise = std::min(result.height, UP_HEIGHT_FULL) / UP_HEIGHT_FULL * std::max(result.up, 0.0);
      result.peak = std::max(result.peak, rise);
    }
    if (result.height > UPRIGHT_HEIGHT && result.up > UPRIGHT_COS) result.upright += PhysicsWorld::CYCLE;
    if (standing && world.sensors(1).torso_pos.z() < t1::FALLEN_HEIGHT) result.neighbour_fell = true;
    if (!getting_up && world.time() >= result.finished_at + STAND_CHECK - 1e-9) {
      result.success = result.finished_at <= limit && result.height > UP_HEIGHT && result.up > UP_COS;
      if (result.success || !again) break;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  bool trace = false;
  std::string states_file;
  std::string spread_text = "0.1";
  std::string latency_text = "1";
  bool from_side = false;
  bool again = false;
  std::string neighbour_text;
  std::string gap_text = "0.45";
  std::string at_text = "behind";
  const bool usage =
      argc < 8 || !read_keywords(argc, argv, 8, {{"trace", &trace}, {"from-side", &from_side}, {"again", &again}},
                                 {{"states", &states_file},
                                  {"spread", &spread_text},
                                  {"latency", &latency_text},
                                  {"neighbour", &neighbour_text},
                                  {"gap", &gap_text},
                                  {"at", &at_text}});
  long long tries = 0;
  std::uint64_t seed = 0;
  double spread = 0;
  const bool tries_ok = usage || read_tries("get_up_try", argv[6], tries);
  const bool seed_ok = usage || read_seed("get_up_try", argv[7], seed);
  const bool spread_ok =
      read_argument("get_up_try", "spread", spread_text, 0.0, 1.0, spread, "a number of radians from 0 to 1");
  int latency = 0;
  const bool latency_ok = read_latency("get_up_try", latency_text, latency);
  Neighbour placed;
  const bool gap_ok =
      read_argument("get_up_try", "gap", gap_text, 0.2, 2.0, placed.gap, "a number of metres from 0.2 to 2");
  const std::array postures{Posture::ON_FRONT, Posture::ON_BACK, Posture::ON_LEFT_SIDE, Posture::ON_RIGHT_SIDE,
                            Posture::UPRIGHT};
  const auto posture_of = [&](const std::string& word) {
    return std::find_if(postures.begin(), postures.end(), [&](Posture p) { return word == sim::posture_word(p); });
  };
  struct Place {
    std::string_view word;
    double forward, left;
  };
  const std::array<Place, 4> places{{{"behind", -1, 0}, {"ahead", 1, 0}, {"left", 0, 1}, {"right", 0, -1}}};
  const auto place = std::find_if(places.begin(), places.end(), [&](const Place& p) { return at_text == p.word; });
  const bool at_ok = place != places.end();
  if (at_ok) {
    placed.forward = place->forward;
    placed.left = place->left;
  } else {
    std::cerr << "get_up_try: at " << at_text << ": should be behind, ahead, left or right\n";
  }
  std::optional<Neighbour> neighbour;
  bool neighbour_ok = true;
  if (!neighbour_text.empty()) {
    const auto found = posture_of(neighbour_text);
    neighbour_ok = found != postures.end();
    if (neighbour_ok) {
      placed.posture = *found;
      neighbour = placed;
    } else {
      std::cerr << "get_up_try: neighbour " << neighbour_text << ": should be front, back, left, right or upright\n";
    }
  }
  if (usage || !tries_ok || !seed_ok || !spread_ok || !latency_ok || !gap_ok || !neighbour_ok || !at_ok) {
    std::cerr << "usage: get_up_try FRONT_YAML BACK_YAML NEUTRAL_YAML NETWORK front|back|left|right TRIES SEED [trace] "
                 "[states FILE] [spread RAD] [latency CYCLES] [from-side] [neighbour front|back|left|right|upright] "
                 "[gap M] [at behind|ahead|left|right] [again]\n";
    return 2;
  }
  try {
    std::ofstream states;
    if (!states_file.empty()) {
      states.open(states_file, std::ios::app);
      if (!states) throw std::runtime_error("cannot open " + states_file + " to add states to");
      states.precision(17);
    }
    const DataFiles files{argv[4], argv[3], argv[1], argv[2]};
    const std::string side = argv[5];
    const auto posture = posture_of(side);
    if (posture == postures.end() || *posture == Posture::UPRIGHT)
      throw std::runtime_error("lying side " + side + ": should be front, back, left or right");
    std::mt19937_64 rng(seed);
    int successes = 0;
    double score = 0;
    double peak = 0;
    double upright = 0;
    int neighbour_falls = 0;
    for (long long t = 0; t < tries; ++t) {
      const Result r = try_once(files, argv[4], *posture, spread, latency, rng, trace,
                                states_file.empty() ? nullptr : &states, from_side, neighbour, again);
      neighbour_falls += r.neighbour_fell ? 1 : 0;
      successes += r.success ? 1 : 0;
      // smooth score: success counts most; then height and uprightness at the check or the end
      score += (r.success ? 2.0 : 0.0) + std::min(r.height, UP_HEIGHT_FULL) / UP_HEIGHT_FULL + std::max(r.up, 0.0);
      peak += r.peak;
      upright += r.upright;
      std::cout << side << " try " << t << ": " << (r.success ? "up" : "down") << ", routine finished at "
                << r.finished_at << " s, torso " << r.height << " m, up " << r.up << ", peak " << r.peak << ", upright "
                << r.upright << " s\n";
    }
    const double n = static_cast<double>(tries);
    std::cout << "score " << score / n << " successes " << successes << "/" << tries << " peak " << peak / n
              << " upright " << upright / n;
    if (neighbour && neighbour->posture == Posture::UPRIGHT) std::cout << " neighbour fell " << neighbour_falls;
    std::cout << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "get_up_try: " << e.what() << "\n";
    return 1;
  }
}
