// Tests that the walking policy leaves the player a single-threaded process: ONNX Runtime starts no thread of its
// own. A program of its own, so that no other test has made a runtime environment before.
#include "behavior/walk.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// threads of this process, from /proc/self/task
int thread_count() {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

TEST(WalkThreads, NetworkLoadedAndRunWithoutAThreadOfItsOwn) {
  ASSERT_EQ(thread_count(), 1);
  Communication com("127.0.0.1", 1);  // never connected
  Perception perception(com);
  Modeling modeling(perception);
  Act action;
  perception.joints_pos.positions.assign(23, 0.0);
  perception.joints_pos.speeds.assign(23, 0.0);
  Walk walk(perception, modeling, action,
            std::filesystem::path(PLAYER_SOURCE_DIR) / "behavior/onnx/t12_policy.onnx");
  for (int i = 0; i < 50; ++i) walk.execute({0.5, 0.0, 0.1});
  // left on, the runtime's telemetry keeps one thread from the first environment on
  EXPECT_EQ(thread_count(), 1);
}

}  // namespace
