#include "tests/support/player_rig.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the pattern is a mutable string and
  // becomes the path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "player-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const {
  const std::filesystem::path file = _path / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
  return file;
}

PlayerRig::PlayerRig(double x, double y) {
  perception.joints_pos.positions.assign(23, 0.0);
  perception.joints_pos.speeds.assign(23, 0.0);
  perception.torso_pos = {x, y, 0.66};
  perception.quat_pos = {1.0, 0.0, 0.0, 0.0};
  perception.acc = {0.0, 0.0, 9.81};
  perception.time = perception.clock = 10.0;
  perception.playmode = "PlayOn";
  perception.my_side = "left";
  modeling = std::make_unique<Modeling>(perception);
  modeling->update();
}

DataFiles quick_data_files(const TempDir& dir) {
  const char* one_keyframe =
      "symmetry: true\nkp: 20\nkd: 1\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Knee_Pitch: -20\n";
  return {std::filesystem::path(PLAYER_BINARY_DIR) / "behavior/onnx/t12_policy.onnx",
          dir.write("neutral.yaml", one_keyframe), dir.write("get_up_front.yaml", one_keyframe),
          dir.write("get_up_back.yaml", one_keyframe)};
}
