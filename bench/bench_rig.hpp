// A player's components over an unconnected link, with a walking robot's snapshot set by hand, for benchmarks.
#pragma once

#include <filesystem>

#include "action/act.hpp"
#include "communication/communication.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "utils/data_files.hpp"

// the data files the program ships, as the build tree holds them
inline DataFiles bench_data_files() {
  const std::filesystem::path root(PLAYER_BINARY_DIR);
  return {root / "behavior/onnx/t12_policy.onnx", root / "skills/keyframe/poses/neutral/neutral.yaml",
          root / "skills/keyframe/get_up/get_up_front.yaml", root / "skills/keyframe/get_up/get_up_back.yaml"};
}

struct BenchRig {
  Communication com{"127.0.0.1", 1};  // never connected
  Perception perception{com};
  Act action;
  Modeling modeling{perception};

  // an upright robot at (x, y), turned a little, every joint moving, at play time 10 s and simulation time 110 s in
  // PlayOn; the ball estimate at ball_xy, seen in this message
  BenchRig(double x, double y, double ball_x, double ball_y) {
    for (int i = 0; i < 23; ++i) {
      perception.joints_pos.positions.push_back(5.0 * (i % 7) - 12.0);
      perception.joints_pos.speeds.push_back(40.0 - 3.0 * i);
    }
    perception.torso_pos = {x, y, 0.66};
    perception.quat_pos = {0.995, 0.0, 0.0, 0.0998};  // about 11.5 degrees of yaw
    perception.gyro_pos = {3.0, -12.0, 25.0};
    perception.acc = {0.3, -0.2, 9.8};
    perception.ball_pos = Eigen::Vector3d(4.0, 12.0, -25.0);
    perception.time = 10.0;
    perception.sim_time = perception.clock = 110.0;
    perception.playmode = "PlayOn";
    perception.my_side = "left";
    modeling.torso_xmat << 0.98, -0.2, 0.0, 0.2, 0.98, 0.0, 0.0, 0.0, 1.0;
    modeling.torso_linvel = {0.4, 0.05, -0.01};
    modeling.ball_abs_pos = {ball_x, ball_y, 0.11};
    modeling.is_ball_visible = true;
    modeling.ball_last_seen = perception.clock;
    action.CommandList.reserve(4096);
  }
};
