// Writes the physics scene as MJCF for inspection: sim_physics_scene FILE [ROBOTS_PER_TEAM]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "sim/worlds/physics/physics_world.hpp"
#include "sim/worlds/physics/scene.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FILE [ROBOTS_PER_TEAM]\n", argv[0]);
    return 2;
  }
  int per_team = 1;
  if (argc == 3) {
    const char* text = argv[2];
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, per_team);
    if (error != std::errc() || rest != end || per_team < 1 || per_team > 7) {
      std::fprintf(stderr, "%s: ROBOTS_PER_TEAM must be a whole number from 1 to 7, not '%s'\n", argv[0], text);
      return 2;
    }
  }
  try {
    std::vector<sim::RobotName> robots;
    for (int team = 0; team < 2; ++team) {
      for (int number = 1; number <= per_team; ++number) robots.push_back({team, number});
    }
    sim::write_scene_mjcf(argv[1], robots, sim::PhysicsWorld::DEFAULT_PHYSICS_STEP);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ERROR] %s\n", e.what());
    return 1;
  }
  return 0;
}
