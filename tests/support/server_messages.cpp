#include "tests/support/server_messages.hpp"

#include <cstdio>

#include "action/act.hpp"

namespace {
// Formats use one to four of the values, and printf ignores the surplus ones. Each call can add at
// most 255 characters.
void add(std::string& out, const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
  out += buffer;
}
}  // namespace

std::string server_message(const MessageScene& scene) {
  std::string m;
  if (scene.sim_clock) add(m, "(time (now %.2f))", scene.now.value_or(1000.0 + scene.time));
  m += "(GS (t ";
  add(m, "%.2f", scene.time);
  m += ") (pm " + scene.playmode + ") (tl " + scene.team_left + "))";
  add(m, "(GYR (n torso) (rt %g %g %g))", scene.gyro[0], scene.gyro[1], scene.gyro[2]);
  add(m, "(ACC (n torso) (a %g %g %g))", scene.acc[0], scene.acc[1], scene.acc[2]);
  add(m, "(pos (n torso) (p %.3f %.3f %.3f))", scene.torso[0], scene.torso[1], scene.torso[2]);
  add(m, "(quat (n torso) (q %.6f %.6f %.6f %.6f))", scene.quat[0], scene.quat[1], scene.quat[2], scene.quat[3]);
  for (std::size_t i = 0; scene.joints && i < t1::MOTOR_NAMES.size(); ++i) {
    m += "(HJ (n ";
    m += t1::MOTOR_NAMES[i];
    const double angle = (scene.head && i < 2) ? (*scene.head)[i] : 0.5 * static_cast<double>(i) - 3.0;
    add(m, ") (ax %.2f) (vx %.2f))", angle, 0.1 * static_cast<double>(i));
  }
  if (scene.see) {
    m += "(See " + *scene.see + ")";
  } else if (scene.ball_seen || scene.teammates > 0 || scene.opponents > 0) {
    m += "(See";
    if (scene.ball_seen) add(m, " (B (pol %.2f %.2f %.2f))", scene.ball_pol[0], scene.ball_pol[1], scene.ball_pol[2]);
    for (int k = 0; k < scene.teammates; ++k)
      add(m, " (P (team Tavrelings) (id %.0f) (head (pol %.2f %.2f %.2f)))", 2.0 + k, 4.0 + k, -30.0 + 15.0 * k, -8.0);
    for (int k = 0; k < scene.opponents; ++k)
      add(m, " (P (team Opponents) (id %.0f) (head (pol %.2f %.2f %.2f)))", 1.0 + k, 9.0 + k, 20.0 - 10.0 * k, -3.0);
    m += ")";
  }
  return m;
}
