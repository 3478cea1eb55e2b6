// Walking policy: one inference of the walking network per call turns a motion command into 23 joint commands.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include <onnxruntime_cxx_api.h>
#include <Eigen/Core>

#include "action/act.hpp"
#include "behavior/walk_observation.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "represetations/t1_joints.hpp"

class Walk {
 public:
  static constexpr int OBS_SIZE = WALK_OBS_SIZE;        // values of the observation "obs"
  static constexpr int ACTION_SIZE = WALK_ACTION_SIZE;  // values of the first row of "continuous_actions"
  // [m/s, rad/s] shorter commands show the standing phase
  static constexpr double STANDING_COMMAND_LENGTH = WALK_STANDING_COMMAND_LENGTH;
  // [ms] the longest one network run may take; a cycle's run takes well under a millisecond
  static constexpr int RUN_BUDGET_MS = 1000;

  // the walking gains and default pose [rad], in joint order
  static constexpr std::array<int, 23> KP = t1::WALK_KP;
  static constexpr std::array<int, 23> KV = t1::WALK_KV;
  static constexpr std::array<double, 23> DEFAULT_ANGLES = t1::DEFAULT_POSE;

  // opens the walking network at model_path (CPU only, one thread); a missing file or a network whose
  // input "obs" or output "continuous_actions" does not fit is a DataFileError
  Walk(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& model_path);
  // the bound tensors point into this object's buffers
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // one inference for the motion command (forward [m/s], sideways [m/s], turn [rad/s]);
  // appends the 23 joint commands and advances the gait phase. An output that is not finite, or a run
  // stopped after run_budget_ms (an alarm signal, SIGALRM, ends it), is an InferenceError naming the network
  // file and the run, with nothing appended and nothing kept of it
  void execute(const Eigen::Vector3d& command);

  // the session options of the walking network: CPU, one thread, no spinning, full graph optimisation
  static Ort::SessionOptions session_options();

  Perception& perception;
  Modeling& modeling;
  Act& action;
  std::array<int, 23> joints_indexes;
  std::array<int, 23> kp = KP;
  std::array<int, 23> kv = KV;
  std::array<double, 23> _default_angles = DEFAULT_ANGLES;  // [rad]
  std::array<float, 23> _last_action{};                     // [rad] raw network output of the previous call
  std::string _model_path;                                  // for failure messages
  Ort::Env _env;
  Ort::Session _policy;
  std::array<double, 2> _phase;       // [rad] gait phase pair; in [-pi, pi) after the first call
  double _phase_dt = WALK_PHASE_DT;   // [rad] phase step per 0.02 s call
  long _runs = 0;                     // inferences made, the failed ones included
  int run_budget_ms = RUN_BUDGET_MS;  // [ms]

  std::array<float, 85> _obs{};         // observation, bound as input "obs" [1, 85]
  std::array<float, 23> _actions{};     // network output, bound as output "continuous_actions" [1, 23]
  Ort::Value _obs_tensor{nullptr};      // tensor over _obs
  Ort::Value _actions_tensor{nullptr};  // tensor over _actions
  Ort::IoBinding _binding{nullptr};
  Ort::RunOptions _run_options;

 private:
  // check the network's input and output against what the walking policy feeds and reads
  void _check_model() const;
  // fill _obs from the snapshot, the world model, the command and the phase pair shown this call
  void _fill_observation(const Eigen::Vector3d& command, const std::array<double, 2>& phase);
};
