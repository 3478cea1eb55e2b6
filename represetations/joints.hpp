// Joint record of one server message; the joint indices come with the joint table.
#pragma once

#include <vector>

#include "represetations/t1_joints.hpp"

// joint perceptors of one message, in order of arrival (the server sends joint order)
struct Joints {
  std::vector<double> positions;  // [deg]
  std::vector<double> speeds;     // [deg/s]
};
