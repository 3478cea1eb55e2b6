// Writes the physics scene as MJCF for inspection: sim_physics_scene FILE [ROBOTS_PER_TEAM]
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sim/physics/physics_world.hpp"
#include "sim/physics/scene.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FILE [ROBOTS_PER_TEAM]\n", argv[0]);
    return 2;
  }
  try {
    const int per_team = argc == 3 ? std::stoi(argv[2]) : 1;
    std::vector<RobotId> robots;
    for (int team = 0; team < 2; ++team) {
      for (int number = 1; number <= per_team; ++number) robots.push_back({team, number});
    }
    write_scene_mjcf(argv[1], robots, PhysicsWorld::DEFAULT_PHYSICS_STEP);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ERROR] %s\n", e.what());
    return 1;
  }
  return 0;
}
