// A player's components over an unconnected link, with a snapshot set by hand, for tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "action/act.hpp"
#include "communication/communication.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "utils/data_files.hpp"

// a directory that is removed with its contents at the end of its scope
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }
  // write a file under the directory and return its path
  std::filesystem::path write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path _path;
};

struct PlayerRig {
  Communication com{"127.0.0.1", 1};
  Perception perception{com};
  Act action;
  std::unique_ptr<Modeling> modeling;

  // a standing robot at (x, y), facing +x, at play time and clock 10 s, in PlayOn; the world model built on it
  PlayerRig(double x = -10.0, double y = 0.0);
};

// data files for tests: the shipped network of the build tree; keyframe files whose neutral pose and
// get-up routines each hold one keyframe of delta 0 (written into dir)
DataFiles quick_data_files(const TempDir& dir);
