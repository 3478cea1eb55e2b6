#include "utils/data_files.hpp"

#include <system_error>

#include "utils/errors.hpp"

std::filesystem::path executable_dir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw DataFileError("cannot find the program's own location: " + error.message());
  return exe.parent_path();
}

std::filesystem::path data_file(std::string_view relative_path) {
  const std::filesystem::path dir = executable_dir();
  std::filesystem::path beside = dir / relative_path;
  // With an error code, a failed check counts as absent instead of throwing.
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  // An executable in /opt/bin looks under /opt/share/t1_player.
  std::filesystem::path shared = dir.parent_path() / "share" / "t1_player" / relative_path;
  if (std::filesystem::exists(shared, error)) return shared;
  // Found in neither place: the absence is not reported here.
  return beside;
}

DataFiles DataFiles::shipped(bool with_kick) {
  return {data_file("behavior/onnx/t12_policy.onnx"), data_file("skills/keyframe/poses/neutral/neutral.yaml"),
          data_file("skills/keyframe/get_up/get_up_front.yaml"), data_file("skills/keyframe/get_up/get_up_back.yaml"),
          with_kick ? data_file("skills/kick/kick.yaml") : std::filesystem::path()};
}
