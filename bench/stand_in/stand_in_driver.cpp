// The stand-in server against bare physics: plays a game of the project's players in the physics world
// (lock-step, --cycle-time 0) for 1, 7 and 14 robots, and again with the messages made and sent on the stepping
// thread; keeps every call each game made to the world, replays those calls on a fresh world without messages or
// players, and prints side by side the game's rate (from the end of its first cycle, and from the start of that cycle,
// which builds the scene), the bare physics rate (game seconds per wall second) and the ratio of the first to the
// last. The replay makes the same physics: the same robots added, beamed and commanded in the same cycles, the same
// steps.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/quiet_spawn.hpp"
#include "sim/server.hpp"
#include "sim/worlds/physics_world_adapter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct AddRobots {
  std::vector<sim::Pose2d> poses;
};
struct RemoveRobot {
  sim::RobotId robot;
};
struct Beam {
  sim::RobotId robot;
  sim::Pose2d pose;
};
struct CommandJoint {
  sim::RobotId robot;
  int joint;
  sim::JointCommand command;
};
struct Step {
  double dt;
};
struct PlaceBall {
  Eigen::Vector3d position;
};
using Call = std::variant<AddRobots, RemoveRobot, Beam, CommandJoint, Step, PlaceBall>;

// the physics world, keeping every call that changes it
class KeptWorld final : public sim::World {
 public:
  explicit KeptWorld(int physics_threads) : world(sim::PhysicsWorld::DEFAULT_PHYSICS_STEP, physics_threads) {}
  sim::RobotId add_robot(const sim::Pose2d& pose) override { return add_robots(std::span(&pose, 1)).front(); }
  // as the server's physics world: one build for the robots joining together
  std::vector<sim::RobotId> add_robots(std::span<const sim::Pose2d> poses) override {
    if (first_add == Clock::time_point{}) first_add = Clock::now();
    if (!poses.empty()) calls.push_back(AddRobots{{poses.begin(), poses.end()}});
    return world.add_robots(poses);
  }
  void remove_robot(sim::RobotId robot) override {
    calls.push_back(RemoveRobot{robot});
    world.remove_robot(robot);
  }
  void beam(sim::RobotId robot, const sim::Pose2d& pose) override {
    calls.push_back(Beam{robot, pose});
    world.beam(robot, pose);
  }
  void command_joint(sim::RobotId robot, int joint, const sim::JointCommand& command) override {
    calls.push_back(CommandJoint{robot, joint, command});
    world.command_joint(robot, joint, command);
  }
  void step(double dt) override {
    calls.push_back(Step{dt});
    world.step(dt);
  }
  sim::RobotSensors sensors(sim::RobotId robot) const override { return world.sensors(robot); }
  Eigen::Vector3d ball_position() const override { return world.ball_position(); }
  void place_ball(const Eigen::Vector3d& position) override {
    calls.push_back(PlaceBall{position});
    world.place_ball(position);
  }
  std::vector<sim::RobotId> robots_touching_ball() const override { return world.robots_touching_ball(); }

  sim::PhysicsWorldAdapter world;
  std::vector<Call> calls;
  Clock::time_point first_add{};  // the start of the first cycle, which adds the robots
};

// the calls replayed on a fresh world; the wall time of the steps from the first to the last, as the game's
double replay_seconds(const std::vector<Call>& calls, int physics_threads, long& steps) {
  sim::PhysicsWorldAdapter world(sim::PhysicsWorld::DEFAULT_PHYSICS_STEP, physics_threads);
  Clock::time_point first{};
  steps = 0;
  for (const Call& call : calls) {
    if (const auto* c = std::get_if<AddRobots>(&call)) world.add_robots(c->poses);
    if (const auto* c = std::get_if<RemoveRobot>(&call)) world.remove_robot(c->robot);
    if (const auto* c = std::get_if<Beam>(&call)) world.beam(c->robot, c->pose);
    if (const auto* c = std::get_if<CommandJoint>(&call)) world.command_joint(c->robot, c->joint, c->command);
    if (const auto* c = std::get_if<PlaceBall>(&call)) world.place_ball(c->position);
    if (const auto* c = std::get_if<Step>(&call)) {
      if (steps++ == 0) first = Clock::now();
      world.step(c->dt);
    }
  }
  return std::chrono::duration<double>(Clock::now() - first).count();
}

pid_t start_player(const std::string& program, int number, const std::string& team, int port) {
  return bench::quiet_spawn(program, {"-n", std::to_string(number), "-t", team, "--port", std::to_string(port)});
}

struct Rates {
  double game = 0.0;   // [game s / wall s] from the end of the first cycle
  double whole = 0.0;  // the same from the start of the first cycle, which builds the scene
  double bare = 0.0;
};

// a game of `robots` players (left team first) for `seconds` of game time, then its physics bare; with
// `one_thread`, the messages made and sent on the stepping thread
Rates measure(int robots, double seconds, const std::string& player, bool one_thread, int physics_threads) {
  KeptWorld world(physics_threads);
  sim::ServerOptions options;
  options.send_while_stepping = !one_thread;
  options.port = 0;
  options.duration = seconds;
  options.cycle_time = 0.0;
  options.wait_players = robots;
  options.reply_timeout = 10.0;
  sim::Server server(options, world);
  long cycles = 0;
  Clock::time_point first{}, last{};
  // the time of the game's cycles from the end of the first to the end of the last (the first one adds the robots)
  server.after_cycle = [&](const sim::Server&) {
    last = Clock::now();
    if (cycles++ == 0) first = last;
  };
  std::vector<pid_t> players;
  for (int k = 0; k < robots; ++k)
    players.push_back(start_player(player, k % 7 + 1, k < 7 ? "Tavrelings" : "Rivals", server.port()));
  // the server's log lines would only slow it: they go nowhere while it runs
  std::fflush(stderr);
  const int log = ::dup(2);
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(nowhere, 2);
  ::close(nowhere);
  server.run();
  ::dup2(log, 2);
  ::close(log);
  for (const pid_t pid : players) ::waitpid(pid, nullptr, 0);
  Rates rates;
  rates.game =
      static_cast<double>(cycles - 1) * sim::Server::CYCLE / std::chrono::duration<double>(last - first).count();
  rates.whole =
      static_cast<double>(cycles) * sim::Server::CYCLE / std::chrono::duration<double>(last - world.first_add).count();
  // the bare steps from the end of the first step to the end of the last, as the game's cycles
  std::vector<Call> calls = std::move(world.calls);
  long steps = 0;
  const double bare = replay_seconds(calls, physics_threads, steps);
  rates.bare = static_cast<double>(steps) * sim::Server::CYCLE / bare;
  return rates;
}

double load_average() {
  std::ifstream file("/proc/loadavg");
  double load = 0.0;
  file >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The stand-in server's game rate against its bare physics, for 1, 7 and 14 robots."};
  double seconds = 60.0;
  app.add_option("--seconds", seconds, "game time of each game [s]")->check(CLI::Range(1.0, 3600.0));
  std::vector<int> team_sizes{1, 7, 14};
  app.add_option("--robots", team_sizes, "the games' numbers of robots, one game each")
      ->check(CLI::Range(1, 14))
      ->delimiter(',');
  int physics_threads = 1;
  app.add_option("--physics-threads", physics_threads, "threads of MuJoCo's thread pool in the games and the replays")
      ->check(CLI::Range(1, 64));
  CLI11_PARSE(app, argc, argv);
  const std::string player = std::string(PLAYER_BINARY_DIR) + "/run_player";
  std::printf(
      "stand-in game against its bare physics: lock-step, --cycle-time 0, %.0f s of game time each; "
      "%d physics thread(s); load average %.1f on %u cores at the start\n",
      seconds, physics_threads, load_average(), std::thread::hardware_concurrency());
  std::printf("%7s %20s %18s %20s %12s   %s\n", "robots", "game [x real time]", "with 1st cycle", "bare [x real time]",
              "game / bare", "one thread: game, bare, game / bare");
  try {
    for (const int robots : team_sizes) {
      const Rates r = measure(robots, seconds, player, false, physics_threads);
      const Rates one = measure(robots, seconds, player, true, physics_threads);
      std::printf("%7d %20.2f %18.2f %20.2f %11.0f%%   %.2f, %.2f, %.0f%%\n", robots, r.game, r.whole, r.bare,
                  100.0 * r.game / r.bare, one.game, one.bare, 100.0 * one.game / one.bare);
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stand_in_driver: %s\n", error.what());
    return 1;
  }
  std::printf("load average %.1f at the end\n", load_average());
  return 0;
}
