#include "bench/turnaround/match_script.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "action/act.hpp"
#include "behavior/walk_observation.hpp"
#include "represetations/beam_poses.hpp"

namespace {

constexpr double PI = std::numbers::pi;
constexpr double RAD_TO_DEG = 180.0 / PI;
constexpr double HEAD_HEIGHT_ABOVE_TORSO = 0.35;  // [m]
constexpr double CAMERA_HALF_ANGLE = 60.0;        // [deg] the ball is seen within this azimuth

struct Point {
  double x, y, z;  // [m] field frame
};

// append value with `decimals` digits after the point, as the server writes its readings
void put(std::string& out, double value, int decimals = 2) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

void put3(std::string& out, const char* key, double a, double b, double c, int decimals = 2) {
  out += '(';
  out += key;
  out += ' ';
  put(out, a, decimals);
  out += ' ';
  put(out, b, decimals);
  out += ' ';
  put(out, c, decimals);
  out += ')';
}

// the camera's view of a point: distance, azimuth and elevation from the head, heading psi
struct Polar {
  double r, az, el;  // [m, deg, deg]
};

Polar polar(const Point& head, double psi, const Point& p) {
  const double dx = p.x - head.x, dy = p.y - head.y, dz = p.z - head.z;
  // rotation by -psi into the heading frame
  const double fx = std::cos(psi) * dx + std::sin(psi) * dy;
  const double fy = -std::sin(psi) * dx + std::cos(psi) * dy;
  const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {r, std::atan2(fy, fx) * RAD_TO_DEG, std::asin(dz / r) * RAD_TO_DEG};
}

void put_polar(std::string& out, const char* key, const Polar& p) {
  out += '(';
  out += key;
  out += ' ';
  put3(out, "pol", p.r, p.az, p.el);
  out += ')';
}

// a robot of either team as the camera sees it: head, lower arms and feet
void put_robot(std::string& out, const char* team, int id, const Point& at, const Point& head, double psi) {
  out += " (P (team ";
  out += team;
  out += ") (id ";
  char buffer[8];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, id).ptr);
  out += ") ";
  put_polar(out, "head", polar(head, psi, {at.x, at.y, at.z + HEAD_HEIGHT_ABOVE_TORSO}));
  out += ' ';
  put_polar(out, "rlowerarm", polar(head, psi, {at.x, at.y - 0.2, at.z - 0.1}));
  out += ' ';
  put_polar(out, "llowerarm", polar(head, psi, {at.x, at.y + 0.2, at.z - 0.1}));
  out += ' ';
  put_polar(out, "rfoot", polar(head, psi, {at.x, at.y - 0.1, 0.05}));
  out += ' ';
  put_polar(out, "lfoot", polar(head, psi, {at.x, at.y + 0.1, 0.05}));
  out += ')';
}

// standing torso at a start position, swaying a little with the time
Point standing_at(double x, double y, double t, double phase) {
  return {x + 0.05 * std::sin(0.7 * t + phase), y + 0.05 * std::cos(0.5 * t + phase), 0.66};
}

}  // namespace

MatchScript::MatchScript(int number)
    : _number(number), _home_x(t1::beam_pose_for(number).x), _home_y(t1::beam_pose_for(number).y) {}

void MatchScript::message(long k, std::string& out) const {
  out.clear();
  const double t = static_cast<double>(k) * CYCLE;  // [s] game time
  const double gait = 2.0 * PI * WALK_GAIT_FREQUENCY * t;

  out += "(time (now ";
  put(out, 1000.0 + t);
  out += "))(GS (sl 0) (sr 0) (t ";
  put(out, t);
  out += ") (pm PlayOn) (tl Tavrelings))";
  out += "(GYR (n torso) ";
  put3(out, "rt", 4.0 * std::sin(gait), -3.0 * std::cos(gait), 6.0 * std::sin(0.5 * gait));
  out += ")(ACC (n torso) ";
  put3(out, "a", 0.3 * std::sin(gait), 0.2 * std::cos(gait), 9.81 + 0.1 * std::sin(2.0 * gait));
  out += ')';

  const Point torso = standing_at(_home_x, _home_y, t, _number);
  const double psi = 0.15 * std::sin(2.0 * PI * t / 7.0 + _number);  // [rad] heading
  out += "(pos (n torso) ";
  put3(out, "p", torso.x, torso.y, torso.z);
  // q = (cos psi/2, small roll and pitch, sin psi/2), unit length
  const double roll = 0.01 * std::sin(gait), pitch = 0.01 * std::cos(gait);
  const double w = std::cos(psi / 2.0), z = std::sin(psi / 2.0);
  const double norm = std::sqrt(w * w + roll * roll + pitch * pitch + z * z);
  out += ")(quat (n torso) (q ";
  put(out, w / norm, 4);
  out += ' ';
  put(out, roll / norm, 4);
  out += ' ';
  put(out, pitch / norm, 4);
  out += ' ';
  put(out, z / norm, 4);
  out += "))";

  for (std::size_t j = 0; j < t1::MOTOR_NAMES.size(); ++j) {
    const double phase = 0.9 * static_cast<double>(j);
    const double offset = 10.0 * static_cast<double>(static_cast<int>((j * 7) % 5) - 2);  // [deg]
    out += "(HJ (n ";
    out += t1::MOTOR_NAMES[j];
    out += ") (ax ";
    put(out, offset + 8.0 * std::sin(gait + phase));
    out += ") (vx ";
    put(out, 8.0 * 2.0 * PI * WALK_GAIT_FREQUENCY * std::cos(gait + phase));
    out += "))";
  }
  const double left_load = 0.5 + 0.5 * std::sin(gait);  // share of the weight on the left foot
  out += "(FRP (n lf) ";
  put3(out, "c", 0.01 * std::sin(gait), -0.02, -0.03);
  out += ' ';
  put3(out, "f", 0.1 * std::cos(gait), -0.2, 160.0 * left_load);
  out += ")(FRP (n rf) ";
  put3(out, "c", -0.01 * std::sin(gait), 0.02, -0.03);
  out += ' ';
  put3(out, "f", -0.1 * std::cos(gait), 0.2, 160.0 * (1.0 - left_load));
  out += ')';

  const Point head = {torso.x, torso.y, torso.z + HEAD_HEIGHT_ABOVE_TORSO};
  // the ball on a slow closed path through both halves
  const Point ball = {-6.0 + 12.0 * std::sin(2.0 * PI * t / 37.0), 9.0 * std::sin(2.0 * PI * t / 23.0), 0.11};
  out += "(See ";
  put_polar(out, "G1R", polar(head, psi, {30.0, 2.0, 0.9}));
  out += ' ';
  put_polar(out, "G2R", polar(head, psi, {30.0, -2.0, 0.9}));
  out += ' ';
  put_polar(out, "F1R", polar(head, psi, {30.0, 20.0, 0.0}));
  out += ' ';
  put_polar(out, "F2R", polar(head, psi, {30.0, -20.0, 0.0}));
  const Polar ball_reading = polar(head, psi, ball);
  if (std::fabs(ball_reading.az) <= CAMERA_HALF_ANGLE) {
    out += ' ';
    put_polar(out, "B", ball_reading);
  }
  // three teammates: the next numbers round the team
  for (int i = 1; i <= 3; ++i) {
    const int mate = (_number - 1 + i) % 7 + 1;
    const t1::BeamPose pose = t1::beam_pose_for(mate);
    put_robot(out, "Tavrelings", mate, standing_at(pose.x, pose.y, t, mate), head, psi);
  }
  // three opponents at their own start positions, mirrored into the right half
  for (const int opponent : {7, 5, 4}) {
    const t1::BeamPose pose = t1::beam_pose_for(opponent);
    put_robot(out, "Opponents", opponent, standing_at(-pose.x, -pose.y, t, 10 + opponent), head, psi);
  }
  out += ')';
}
