#include "skills/keyframe/keyframe.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <variant>

#include "action/number_text.hpp"
#include "represetations/t1_joints.hpp"
#include "utils/errors.hpp"

namespace {

std::string file_prefix(const std::filesystem::path& file) { return "keyframe file " + file.string() + ": "; }

// the top-level value of a required key of the file
const YamlValue& required_key(const YamlValue& description, std::string_view key, const std::filesystem::path& file) {
  if (!description.is_null() && !description.map())
    throw DataFileError(file_prefix(file) + "the top level is not a map");
  const YamlValue* value = description.find(key);
  if (!value) throw DataFileError(file_prefix(file) + "key '" + std::string(key) + "' missing");
  return *value;
}

bool required_boolean(const YamlValue& description, std::string_view key, const std::filesystem::path& file) {
  const std::optional<bool> value = required_key(description, key, file).boolean();
  if (!value) throw DataFileError(file_prefix(file) + "key '" + std::string(key) + "' is not a boolean");
  return *value;
}

Number required_number(const YamlValue& description, std::string_view key, const std::filesystem::path& file) {
  const std::optional<Number> value = required_key(description, key, file).number();
  if (!value) throw DataFileError(file_prefix(file) + "key '" + std::string(key) + "' is not a number");
  return *value;
}

YamlValue::List required_list(const YamlValue& description, std::string_view key, const std::filesystem::path& file) {
  const YamlValue::List* value = required_key(description, key, file).list();
  if (!value) throw DataFileError(file_prefix(file) + "key '" + std::string(key) + "' is not a list");
  return *value;
}

double as_double(const Number& value) {
  return std::visit([](auto v) { return static_cast<double>(v); }, value);
}

// "nan", "inf" or "-inf" for a number that is not finite, else its number text
std::string number_words(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return number_text(value);
}

// the command builder sends kp and kd times these
constexpr double KP_FACTOR = Act::MOTOR_KP_FACTOR;
constexpr double KD_FACTOR = Act::MOTOR_KD_FACTOR;

// empty when the gain and the gain sent (gain times factor) are finite, else why not
std::string gain_fault(const Number& gain, double factor) {
  const double value = as_double(gain);
  if (!std::isfinite(value)) return " is " + number_words(value) + ", should be a finite number";
  if (!std::isfinite(value * factor))
    return " is " + number_words(value) + ", whose " + number_text(factor) + " multiple sent is not finite";
  return "";
}

// a file gain that a keyframe without its own gain sends as it is
Number file_gain(const YamlValue& description, std::string_view key, double factor, const std::filesystem::path& file) {
  const Number gain = required_number(description, key, file);
  const std::string fault = gain_fault(gain, factor);
  if (!fault.empty()) throw DataFileError(file_prefix(file) + "key '" + std::string(key) + "'" + fault);
  return gain;
}

// checks that the file's "keyframes" is a list; the keyframes are read once the gains are known
std::vector<Keyframe> keyframe_list(const YamlValue& description, const std::filesystem::path& file) {
  required_list(description, "keyframes", file);
  return {};
}

// the commands and delta of one keyframe, in the order a step sends them; a fault is a KeyframeError naming the
// file and the keyframe, thrown after the commands read before it have been added
void read_keyframe(Keyframe& out, const YamlValue& keyframe, const std::string& where, bool has_symmetry,
                   const Number& kp, const Number& kd) {
  if (!keyframe.map()) throw KeyframeError(where + "not a map");

  // gain of this keyframe: its own key when present, else the file's
  const auto keyframe_gain = [&](std::string_view key, const Number& file_value, double factor) {
    const YamlValue* value = keyframe.find(key);
    if (!value) return file_value;
    const std::optional<Number> gain = value->number();
    if (!gain) throw KeyframeError(where + "'" + std::string(key) + "' is not a number");
    const std::string fault = gain_fault(*gain, factor);
    if (!fault.empty()) throw KeyframeError(where + "'" + std::string(key) + "'" + fault);
    return *gain;
  };
  const Number keyframe_kp = keyframe_gain("kp", kp, KP_FACTOR);
  const Number keyframe_kd = keyframe_gain("kd", kd, KD_FACTOR);

  // per-name gains: a null or empty map counts as absent
  const auto gain_map = [&](std::string_view key) -> const YamlValue::Map* {
    const YamlValue* value = keyframe.find(key);
    if (!value || value->is_null()) return nullptr;
    const YamlValue::Map* gains = value->map();
    if (!gains) throw KeyframeError(where + "'" + std::string(key) + "' is not a map");
    return gains->empty() ? nullptr : gains;
  };
  const YamlValue::Map* p_gains = gain_map("p_gains");
  const YamlValue::Map* d_gains = gain_map("d_gains");
  const auto name_gain = [&](const YamlValue::Map* gains, std::string_view key, const std::string& name,
                             const Number& fallback, double factor) {
    if (!gains) return fallback;
    for (const YamlValue::Entry& entry : *gains) {
      if (entry.key != name) continue;
      const std::optional<Number> gain = entry.value.number();
      std::string label = "'";  // built piece by piece: g++ 12 warns wrongly about one long sum of strings
      label.append(key).append("' of '").append(name).append("'");
      if (!gain) throw KeyframeError(where + label + " is not a number");
      const std::string fault = gain_fault(*gain, factor);
      if (!fault.empty()) throw KeyframeError(where + label + fault);
      return *gain;
    }
    return fallback;
  };

  const YamlValue* positions_value = keyframe.find("motor_positions");
  if (!positions_value) throw KeyframeError(where + "'motor_positions' missing");
  const YamlValue::Map* positions = positions_value->map();
  if (!positions) throw KeyframeError(where + "'motor_positions' is not a map");

  for (const YamlValue::Entry& entry : *positions) {
    const std::string& name = entry.key;
    const std::optional<Number> v = entry.value.number();
    if (!v) throw KeyframeError(where + "position of '" + name + "' is not a number");
    if (!std::isfinite(as_double(*v)))
      throw KeyframeError(where + "position of '" + name + "' is " + number_words(as_double(*v)) +
                          ", should be a finite number");
    const Number p = name_gain(p_gains, "p_gains", name, keyframe_kp, KP_FACTOR);
    const Number d = name_gain(d_gains, "d_gains", name, keyframe_kd, KD_FACTOR);
    if (!has_symmetry) {
      const std::string_view* server = Act::server_name_of(name);
      if (!server) throw KeyframeError(where + "'" + name + "' is not a motor name");
      out.commands.push_back({*server, *v, p, d});
      continue;
    }
    const SymmetryGroup* group = Act::symmetry_group_of(name);
    if (!group) throw KeyframeError(where + "'" + name + "' is not a symmetry group");
    // -v, whose integer form does not exist for the most negative integer
    const Number minus_v = std::visit(
        [&](auto value) -> Number {
          if constexpr (std::is_same_v<decltype(value), std::int64_t>)
            if (value == std::numeric_limits<std::int64_t>::min())
              throw KeyframeError(where + "position of '" + name + "' cannot be negated");
          return -value;
        },
        *v);
    // one value makes a mirror-symmetric pose: a mirror keeps a pitch angle and flips a roll or yaw angle, so with
    // the files' angles of opposite sign to the joints', the left motor of a roll or yaw pair (inverted flag set,
    // cleared after the first motor) gets +v and every other motor -v
    bool inverted = group->inverted;
    for (int m = 0; m < group->motor_count; ++m) {
      const std::string_view* server = Act::server_name_of(group->motors[static_cast<std::size_t>(m)]);
      out.commands.push_back({*server, inverted ? *v : minus_v, p, d});
      inverted = false;
    }
  }

  const YamlValue* delta_value = keyframe.find("delta");
  if (!delta_value) throw KeyframeError(where + "'delta' missing");
  const std::optional<Number> delta = delta_value->number();
  if (!delta || std::isnan(as_double(*delta))) throw KeyframeError(where + "'delta' is not a number");
  out.delta = as_double(*delta);
}

// the motor that mirrors a joint (its partner in a symmetry group, else itself) and whether its angle changes sign
struct MirrorMotor {
  std::string_view motor;
  bool negate;
};

MirrorMotor mirror_motor(std::string_view motor) {
  const int j = t1::joint_of_motor(motor);
  const t1::JointFacts& facts = t1::JOINTS[static_cast<std::size_t>(j)];
  std::string_view partner = facts.readable;
  for (const SymmetryGroup& group : Act::MOTOR_SYMMETRY)
    for (int m = 0; m < group.motor_count; ++m)
      if (group.motors[static_cast<std::size_t>(m)] == facts.readable && group.motor_count == 2)
        partner = group.motors[static_cast<std::size_t>(1 - m)];
  return {*Act::server_name_of(partner), facts.axis != 'y'};
}

}  // namespace

KeyframeSkill::KeyframeSkill(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& file)
    : Skill(snapshot, model, act),
      skill_description(read_keyframe_file(file)),
      has_symmetry(required_boolean(skill_description, "symmetry", file)),
      keyframes(keyframe_list(skill_description, file)),
      kp(file_gain(skill_description, "kp", KP_FACTOR, file)),
      kd(file_gain(skill_description, "kd", KD_FACTOR, file)),
      _file(file.string()) {
  const YamlValue::List& list = *skill_description.find("keyframes")->list();
  keyframes.resize(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    try {
      read_keyframe(keyframes[k], list[k], "keyframe file " + _file + ", keyframe " + std::to_string(k) + ": ",
                    has_symmetry, kp, kd);
    } catch (const KeyframeError& failure) {
      keyframes[k].failure = failure.what();
    }
  }
}

bool KeyframeSkill::execute(bool reset, SkillsManager&) { return execute(reset); }

void KeyframeSkill::mirror() {
  for (Keyframe& keyframe : keyframes) {
    for (KeyframeCommand& command : keyframe.commands) {
      const MirrorMotor image = mirror_motor(command.motor);
      command.motor = image.motor;
      if (!image.negate) continue;
      // the most negative integer has no negative: it is not a target any joint reaches, and the keyframe fails
      // when it is played, as it would in a symmetric file
      const auto* integer = std::get_if<std::int64_t>(&command.position);
      if (integer && *integer == std::numeric_limits<std::int64_t>::min()) {
        if (keyframe.failure.empty())
          keyframe.failure =
              "keyframe file " + _file + ": a position of '" + std::string(command.motor) + "' cannot be mirrored";
        continue;
      }
      command.position = std::visit([](auto value) -> Number { return -value; }, command.position);
    }
  }
}

bool KeyframeSkill::is_ready(SkillsManager&) { return true; }

bool KeyframeSkill::execute(bool reset) {
  // a step without a running motion (no reset step yet, or after the last keyframe) starts it afresh
  if (reset || !keyframe_start_time || keyframe_step >= keyframes.size()) {
    keyframe_step = 0;
    keyframe_start_time = perception.clock;
  }
  if (keyframes.empty()) throw KeyframeError("keyframe file " + _file + ": the keyframe list is empty");
  const Keyframe& keyframe = keyframes[keyframe_step];
  for (const KeyframeCommand& command : keyframe.commands)
    action.set_motor_target_position(command.motor, command.position, command.kp, command.kd);
  if (!keyframe.failure.empty()) throw KeyframeError(keyframe.failure);

  const double elapsed = perception.clock - *keyframe_start_time;  // [s]
  if (elapsed >= keyframe.delta - CLOCK_TOLERANCE) {
    keyframe_start_time = perception.clock;
    ++keyframe_step;
    if (keyframe_step >= keyframes.size()) return true;
  }
  return false;
}
