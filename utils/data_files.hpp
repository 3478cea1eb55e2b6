// Where the program's data files are found: beside the executable, under their source-tree paths.
#pragma once

#include <filesystem>
#include <string_view>

// directory of the running executable
std::filesystem::path executable_dir();
// path of a data file given by its relative path (e.g. "behavior/onnx/t12_policy.onnx"):
// <executable dir>/<relative> when it exists, else <executable dir>/../share/t1_player/<relative>
std::filesystem::path data_file(std::string_view relative_path);

// the data files the player reads at start-up
struct DataFiles {
  std::filesystem::path walk_model;    // ONNX walking network
  std::filesystem::path neutral;       // keyframe file of the neutral pose
  std::filesystem::path get_up_front;  // keyframe file of the get-up from the front
  std::filesystem::path get_up_back;   // keyframe file of the get-up from the back
  std::filesystem::path kick = {};     // keyframe file of the right foot's kick; empty: no "Kick" skill

  // the files shipped beside the program; the kick's only when asked for (the attacking rules kick, today's rules
  // do not)
  static DataFiles shipped(bool with_kick = false);
};
