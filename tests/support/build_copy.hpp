// A build tree for the scripts with a copy of the player and its own data tree, in which a data file can be
// spoiled; the server and the replay tool are the built ones.
#pragma once

#include <filesystem>

#include "tests/support/player_rig.hpp"

struct BuildCopy {
  TempDir dir;

  BuildCopy();
  // a data file of the copy, by its path in the data tree
  std::filesystem::path operator/(const char* file) const { return dir.path() / file; }
};
