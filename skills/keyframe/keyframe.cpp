#include "skills/keyframe/keyframe.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <variant>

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

}  // namespace

KeyframeSkill::KeyframeSkill(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& file)
    : Skill(snapshot, model, act),
      skill_description(read_keyframe_file(file)),
      has_symmetry(required_boolean(skill_description, "symmetry", file)),
      keyframes(required_list(skill_description, "keyframes", file)),
      kp(required_number(skill_description, "kp", file)),
      kd(required_number(skill_description, "kd", file)),
      _file(file.string()) {}

bool KeyframeSkill::execute(bool reset, SkillsManager&) { return execute(reset); }

bool KeyframeSkill::is_ready(SkillsManager&) { return true; }

bool KeyframeSkill::execute(bool reset) {
  // a step without a running motion (no reset step yet, or after the last keyframe) starts it afresh
  if (reset || !keyframe_start_time || keyframe_step >= keyframes.size()) {
    keyframe_step = 0;
    keyframe_start_time = perception.time;
  }
  // start of a failure message about the current keyframe
  const auto where = [&] { return "keyframe file " + _file + ", keyframe " + std::to_string(keyframe_step) + ": "; };
  if (keyframes.empty()) throw KeyframeError("keyframe file " + _file + ": the keyframe list is empty");
  const YamlValue& keyframe = keyframes[keyframe_step];
  if (!keyframe.map()) throw KeyframeError(where() + "not a map");

  // gain of this keyframe: its own key when present, else the file's
  const auto keyframe_gain = [&](std::string_view key, const Number& file_gain) {
    const YamlValue* value = keyframe.find(key);
    if (!value) return file_gain;
    const std::optional<Number> gain = value->number();
    if (!gain) throw KeyframeError(where() + "'" + std::string(key) + "' is not a number");
    return *gain;
  };
  const Number keyframe_kp = keyframe_gain("kp", kp);
  const Number keyframe_kd = keyframe_gain("kd", kd);

  // per-name gains: a null or empty map counts as absent
  const auto gain_map = [&](std::string_view key) -> const YamlValue::Map* {
    const YamlValue* value = keyframe.find(key);
    if (!value || value->is_null()) return nullptr;
    const YamlValue::Map* gains = value->map();
    if (!gains) throw KeyframeError(where() + "'" + std::string(key) + "' is not a map");
    return gains->empty() ? nullptr : gains;
  };
  const YamlValue::Map* p_gains = gain_map("p_gains");
  const YamlValue::Map* d_gains = gain_map("d_gains");
  const auto name_gain = [&](const YamlValue::Map* gains, std::string_view key, const std::string& name,
                             const Number& fallback) {
    if (!gains) return fallback;
    for (const YamlValue::Entry& entry : *gains) {
      if (entry.key != name) continue;
      const std::optional<Number> gain = entry.value.number();
      if (!gain) throw KeyframeError(where() + "'" + std::string(key) + "' of '" + name + "' is not a number");
      return *gain;
    }
    return fallback;
  };

  const YamlValue* positions_value = keyframe.find("motor_positions");
  if (!positions_value) throw KeyframeError(where() + "'motor_positions' missing");
  const YamlValue::Map* positions = positions_value->map();
  if (!positions) throw KeyframeError(where() + "'motor_positions' is not a map");

  for (const YamlValue::Entry& entry : *positions) {
    const std::string& name = entry.key;
    const std::optional<Number> v = entry.value.number();
    if (!v) throw KeyframeError(where() + "position of '" + name + "' is not a number");
    const Number p = name_gain(p_gains, "p_gains", name, keyframe_kp);
    const Number d = name_gain(d_gains, "d_gains", name, keyframe_kd);
    if (!has_symmetry) {
      const std::string_view* server = Act::server_name_of(name);
      if (!server) throw KeyframeError(where() + "'" + name + "' is not a motor name");
      action.set_motor_target_position(*server, *v, p, d);
      continue;
    }
    const SymmetryGroup* group = Act::symmetry_group_of(name);
    if (!group) throw KeyframeError(where() + "'" + name + "' is not a symmetry group");
    // -v, whose integer form does not exist for the most negative integer
    const Number minus_v = std::visit(
        [&](auto value) -> Number {
          if constexpr (std::is_same_v<decltype(value), std::int64_t>)
            if (value == std::numeric_limits<std::int64_t>::min())
              throw KeyframeError(where() + "position of '" + name + "' cannot be negated");
          return -value;
        },
        *v);
    // +v while the group's inverted flag is set, -v otherwise; the flag is cleared after the first motor
    bool inverted = group->inverted;
    for (int m = 0; m < group->motor_count; ++m) {
      const std::string_view* server = Act::server_name_of(group->motors[static_cast<std::size_t>(m)]);
      action.set_motor_target_position(*server, inverted ? *v : minus_v, p, d);
      inverted = false;
    }
  }

  const YamlValue* delta_value = keyframe.find("delta");
  if (!delta_value) throw KeyframeError(where() + "'delta' missing");
  const std::optional<Number> delta = delta_value->number();
  if (!delta || std::isnan(as_double(*delta))) throw KeyframeError(where() + "'delta' is not a number");

  const double elapsed = perception.time - *keyframe_start_time;  // [s]
  if (elapsed >= as_double(*delta)) {
    keyframe_start_time = perception.time;
    ++keyframe_step;
    if (keyframe_step >= keyframes.size()) return true;
  }
  return false;
}
