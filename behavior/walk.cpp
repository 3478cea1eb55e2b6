#include "behavior/walk.hpp"

#include <sys/time.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <span>
#include <system_error>
#include <vector>

#include <onnxruntime_session_options_config_keys.h>

#include "represetations/joints.hpp"
#include "represetations/t1_body.hpp"
#include "utils/errors.hpp"
#include "utils/log.hpp"
#include "utils/units.hpp"

namespace {

constexpr std::array<std::int64_t, 2> OBS_SHAPE = {1, Walk::OBS_SIZE};
constexpr std::array<std::int64_t, 2> ACTION_SHAPE = {1, Walk::ACTION_SIZE};
constexpr const char* OBS_NAME = "obs";
constexpr const char* ACTION_NAME = "continuous_actions";

// ONNX Runtime's warnings go to the player's log; its errors come back as failures of the call, which report them
void forward_ort_log(void* /*param*/, OrtLoggingLevel severity, const char* /*category*/, const char* /*logid*/,
                     const char* /*code_location*/, const char* message) {
  if (severity == ORT_LOGGING_LEVEL_WARNING) log_record(LogLevel::WARNING, std::string("onnxruntime: ") + message);
}

std::string element_type_text(ONNXTensorElementDataType type) {
  switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
      return "float";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
      return "double";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
      return "float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
      return "bfloat16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
      return "int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
      return "int64";
    default:
      return "element type " + std::to_string(static_cast<int>(type));
  }
}

// "[1, 85]", a free dimension written "?"
std::string shape_text(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += shape[i] < 0 ? std::string("?") : std::to_string(shape[i]);
  }
  return text + "]";
}

// a free dimension (negative) accepts the size the program uses
bool shape_fits(const std::vector<std::int64_t>& shape, std::span<const std::int64_t> wanted) {
  if (shape.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] >= 0 && shape[i] != wanted[i]) return false;
  return true;
}

// what is wrong with a float tensor of shape `wanted` called `name` (role "input" or "output"), or ""
std::string tensor_fault(const Ort::TypeInfo& type_info, const char* role, const char* name,
                         std::span<const std::int64_t> wanted) {
  const std::string what = std::string(role) + " \"" + name + "\"";
  const std::string expected = shape_text({wanted.begin(), wanted.end()}) + " float";
  if (type_info.GetONNXType() != ONNX_TYPE_TENSOR) return what + " is not a tensor, expected " + expected;
  // type_info stays alive while the shape view into it is read
  const auto tensor_info = type_info.GetTensorTypeAndShapeInfo();
  const std::vector<std::int64_t> shape = tensor_info.GetShape();
  const ONNXTensorElementDataType type = tensor_info.GetElementType();
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || !shape_fits(shape, wanted))
    return what + " is " + shape_text(shape) + " " + element_type_text(type) + ", expected " + expected;
  return "";
}

std::string name_list(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text.empty() ? "none" : text;
}

// position of name in names, or names.size()
std::size_t index_of(const std::vector<std::string>& names, const char* name) {
  std::size_t i = 0;
  while (i < names.size() && names[i] != name) ++i;
  return i;
}

// the file must exist and be readable before ONNX Runtime is asked to parse it
void check_readable(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw DataFileError("walking network " + path.string() + ": file not found");
  if (!std::filesystem::is_regular_file(status))
    throw DataFileError("walking network " + path.string() + ": not a regular file");
  if (!std::ifstream(path, std::ios::binary).good())
    throw DataFileError("walking network " + path.string() + ": cannot be read");
}

// The ONNX Runtime environment. Some builds of the library carry usage telemetry, which writes a database under
// the home directory and sends it over the network from threads of its own; the variable, read when the first
// environment of the process is made, switches it off.
Ort::Env make_environment() {
  ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
  return Ort::Env(ORT_LOGGING_LEVEL_WARNING, "walk", forward_ort_log, nullptr);
}

// The budget of a network run: an alarm signal after the budget sets the terminate flag of the run under
// way, and ONNX Runtime ends the run at its next node or loop turn. The player's own thread handles the
// signal, so the player keeps to one thread.
std::atomic<OrtRunOptions*> alarmed_run{nullptr};  // the run under way with an alarm set, else null
volatile std::sig_atomic_t alarm_rang = 0;         // the alarm of the last run rang

void on_run_alarm(int /*signal*/) {
  if (OrtRunOptions* options = alarmed_run.load()) {
    alarm_rang = 1;
    OrtStatus* status = Ort::GetApi().RunOptionsSetTerminate(options);
    if (status != nullptr) Ort::GetApi().ReleaseStatus(status);
  }
}

void set_alarm(int milliseconds) {
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// the alarm for one run, from construction to destruction; the terminate flag is cleared after it
class RunAlarm {
 public:
  RunAlarm(Ort::RunOptions& options, int budget_ms) : _options(options) {
    static const bool handler_set = [] {
      struct sigaction action {};
      action.sa_handler = on_run_alarm;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      return ::sigaction(SIGALRM, &action, nullptr) == 0;
    }();
    static_cast<void>(handler_set);
    alarm_rang = 0;
    alarmed_run.store(_options);
    set_alarm(budget_ms);
  }
  ~RunAlarm() {
    set_alarm(0);
    alarmed_run.store(nullptr);
    if (alarm_rang) {
      OrtStatus* status = Ort::GetApi().RunOptionsUnsetTerminate(_options);
      if (status != nullptr) Ort::GetApi().ReleaseStatus(status);
    }
  }
  RunAlarm(const RunAlarm&) = delete;
  RunAlarm& operator=(const RunAlarm&) = delete;

 private:
  Ort::RunOptions& _options;
};

Ort::Session open_session(const Ort::Env& env, const std::filesystem::path& path) {
  check_readable(path);
  try {
    return Ort::Session(env, path.c_str(), Walk::session_options());
  } catch (const Ort::Exception& e) {
    throw DataFileError("walking network " + path.string() + ": cannot be loaded: " + e.what());
  }
}

}  // namespace

// gcc says __SANITIZE_ADDRESS__, clang __has_feature(address_sanitizer)
#if defined(__SANITIZE_ADDRESS__)
#define WALK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WALK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(WALK_ADDRESS_SANITIZER)
// LeakSanitizer: ONNX Runtime keeps one small allocation of its environment past the end of the process
extern "C" const char* __lsan_default_suppressions() { return "leak:libonnxruntime.so\n"; }
// and says nothing of the suppression at exit, so a failure report stays the one line on standard error
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

Ort::SessionOptions Walk::session_options() {
  Ort::SessionOptions options;
  // the calling thread runs every operator: no thread pool of its own, so one player uses at most one core
  options.SetIntraOpNumThreads(1);
  options.SetInterOpNumThreads(1);
  options.SetExecutionMode(ExecutionMode::ORT_SEQUENTIAL);
  options.AddConfigEntry(kOrtSessionOptionsConfigAllowIntraOpSpinning, "0");
  options.AddConfigEntry(kOrtSessionOptionsConfigAllowInterOpSpinning, "0");
  options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
  // no execution provider is appended: the session runs on the CPU execution provider alone
  return options;
}

Walk::Walk(Perception& perception_, Modeling& modeling_, Act& action_, const std::filesystem::path& model_path)
    : perception(perception_),
      modeling(modeling_),
      action(action_),
      _model_path(model_path.string()),
      _env(make_environment()),
      _policy(open_session(_env, model_path)),
      _phase{0.0, std::numbers::pi} {
  for (int i = 0; i < t1::JOINT_COUNT; ++i) joints_indexes[static_cast<std::size_t>(i)] = i;
  _check_model();
  try {
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    _obs_tensor = Ort::Value::CreateTensor<float>(memory, _obs.data(), _obs.size(), OBS_SHAPE.data(), OBS_SHAPE.size());
    _actions_tensor = Ort::Value::CreateTensor<float>(memory, _actions.data(), _actions.size(), ACTION_SHAPE.data(),
                                                      ACTION_SHAPE.size());
    _binding = Ort::IoBinding(_policy);
    _binding.BindInput(OBS_NAME, _obs_tensor);
    _binding.BindOutput(ACTION_NAME, _actions_tensor);
  } catch (const Ort::Exception& e) {
    throw DataFileError("walking network " + _model_path +
                        ": cannot bind \"obs\" and \"continuous_actions\": " + e.what());
  }
}

void Walk::_check_model() const {
  const auto fail = [this](const std::string& fault) {
    throw DataFileError("walking network " + _model_path + ": " + fault);
  };
  Ort::AllocatorWithDefaultOptions allocator;

  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < _policy.GetInputCount(); ++i)
    inputs.emplace_back(_policy.GetInputNameAllocated(i, allocator).get());
  const std::size_t obs_index = index_of(inputs, OBS_NAME);
  if (obs_index == inputs.size()) fail("no input \"obs\" (inputs: " + name_list(inputs) + ")");
  for (const std::string& name : inputs)
    if (name != OBS_NAME) fail("input \"" + name + "\" besides \"obs\" is never fed");
  const Ort::TypeInfo input_info = _policy.GetInputTypeInfo(obs_index);
  if (const std::string fault = tensor_fault(input_info, "input", OBS_NAME, OBS_SHAPE); !fault.empty()) fail(fault);

  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < _policy.GetOutputCount(); ++i)
    outputs.emplace_back(_policy.GetOutputNameAllocated(i, allocator).get());
  const std::size_t action_index = index_of(outputs, ACTION_NAME);
  if (action_index == outputs.size()) fail("no output \"continuous_actions\" (outputs: " + name_list(outputs) + ")");
  const Ort::TypeInfo output_info = _policy.GetOutputTypeInfo(action_index);
  if (const std::string fault = tensor_fault(output_info, "output", ACTION_NAME, ACTION_SHAPE); !fault.empty())
    fail(fault);
}

void Walk::_fill_observation(const Eigen::Vector3d& command, const std::array<double, 2>& phase) {
  const std::vector<double>& positions = perception.joints_pos.positions;  // [deg]
  const std::vector<double>& speeds = perception.joints_pos.speeds;        // [deg/s]
  if (positions.size() != ACTION_SIZE || speeds.size() != ACTION_SIZE)
    throw BadPerceptor("walking observation: the snapshot holds " + std::to_string(positions.size()) +
                       " joint angles and " + std::to_string(speeds.size()) + " joint speeds, expected 23 of each");
  const WalkSensors sensors{modeling.torso_xmat, modeling.torso_linvel, perception.gyro_pos, positions, speeds};
  fill_walk_observation(_obs, sensors, command, _last_action, phase, _default_angles);
}

void Walk::execute(const Eigen::Vector3d& command) {
  _fill_observation(command, walk_phase_shown(command, _phase));

  ++_runs;
  try {
    const RunAlarm alarm(_run_options, run_budget_ms);
    _policy.Run(_run_options, _binding);
  } catch (const Ort::Exception& e) {
    if (alarm_rang)
      throw InferenceError("walking network " + _model_path + ": run " + std::to_string(_runs) + " took longer than " +
                           std::to_string(run_budget_ms) + " ms and was stopped");
    throw InferenceError("walking network " + _model_path + ": " + e.what());
  }
  for (std::size_t i = 0; i < ACTION_SIZE; ++i)
    if (!std::isfinite(_actions[i]))
      throw InferenceError("walking network " + _model_path + ": output \"continuous_actions\" value " +
                           std::to_string(i + 1) + " is " + (std::isnan(_actions[i]) ? "nan" : "infinite") +
                           " on run " + std::to_string(_runs));
  _last_action = _actions;

  std::array<double, 23> targets;  // [deg]
  for (std::size_t i = 0; i < ACTION_SIZE; ++i)
    targets[i] = rad_to_deg(static_cast<double>(_actions[i]) + _default_angles[i]);
  action.SetJoints(joints_indexes, std::span<const double>(targets), {}, std::span<const int>(kp),
                   std::span<const int>(kv));

  _phase = walk_phase_advanced(_phase, _phase_dt);
}
