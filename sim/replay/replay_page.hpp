// The replay page: one self-contained HTML file that plays a record back, in a top view and in 3D.
#pragma once

#include <string>

#include "sim/replay/replay_record.hpp"

namespace sim {

// the page for a record; title is shown in the browser's tab (the record's file name, say)
std::string replay_page(const Record& record, const std::string& title);

// the parts the page is filled with, each a JSON text
// the frames: {"roster":[[team,number,left],...],"modes":[...],"frames":[[t,mode,gl,gr,bx,by,bz,[robot,...]],...]}
// with each robot [roster index, x, y, z, qw, qx, qy, qz, fallen 0/1, 23 joint angles or none]
std::string frames_json(const Record& record);
// the robot model: each body's parent, origin, hinge axis and collision shape, from the physics model's tables
std::string model_json();
// the field's lines and goals [m]
std::string field_json();

}  // namespace sim
