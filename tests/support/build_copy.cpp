#include "tests/support/build_copy.hpp"

#include "tests/support/process.hpp"

namespace fs = std::filesystem;

BuildCopy::BuildCopy() {
  const fs::path built = fs::path(run_player_path()).parent_path();
  fs::copy_file(run_player_path(), dir.path() / "run_player");
  for (const char* file : {"behavior/onnx/t12_policy.onnx", "skills/keyframe/poses/neutral/neutral.yaml",
                           "skills/keyframe/get_up/get_up_front.yaml", "skills/keyframe/get_up/get_up_back.yaml",
                           "skills/kick/kick.yaml"}) {
    fs::create_directories((dir.path() / file).parent_path());
    fs::copy_file(built / file, dir.path() / file);
  }
  fs::create_directories(dir.path() / "sim");
  for (const char* program : {"sim/sim_server", "sim/sim_replay"})
    fs::create_symlink(fs::absolute(built / program), dir.path() / program);
}
