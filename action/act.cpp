/*
 * Builds effector command text by appending to CommandList. Nothing here empties that string, so
 * commands stay in call order until the owner sends and clears them. Numbers go through the
 * writers of number_text, where the held kind decides the text. SetJoints finds motor names by
 * joint index, while set_motor_target_position takes the name as given.
 */
#include "action/act.hpp"

#include <cstring>
#include <string>

#include "utils/errors.hpp"

namespace {
// number of values a list holds; a left-out list is never short
std::size_t list_size(const NumberList& list) {
  if (const auto* ints = std::get_if<std::span<const int>>(&list)) return ints->size();
  if (const auto* doubles = std::get_if<std::span<const double>>(&list)) return doubles->size();
  // The largest size lets a left-out list pass the length check in SetJoints for any joint count.
  return SIZE_MAX;
}

// the longest server motor name, in bytes
constexpr std::size_t longest_joint_name() {
  // Evaluated at compile time, since the result is part of an array bound in SetJoints.
  std::size_t longest = 0;
  for (const std::string_view name : t1::MOTOR_NAMES) longest = name.size() > longest ? name.size() : longest;
  return longest;
}

// " <value k of the list>" written at p; returns the end of the text
char* write_list_value(char* p, const NumberList& list, std::size_t k) {
  *p++ = ' ';
  // The cast selects the integer writer; a plain int would be ambiguous between the two overloads.
  // An integer 40 gives " 40", a double 40.0 gives " 40.0".
  if (const auto* ints = std::get_if<std::span<const int>>(&list))
    return write_number(p, static_cast<std::int64_t>((*ints)[k]));
  if (const auto* doubles = std::get_if<std::span<const double>>(&list)) return write_number(p, (*doubles)[k]);
  std::memcpy(p, "0.0", 3);
  return p + 3;
}

// kp * 1.2 and kd * 1.1 are always floating products
double scaled(const Number& gain, double factor) {
  // An integer gain is converted before the product, so a kp of 30 with factor 1.2 is sent as
  // "36.0".
  return std::visit([factor](auto v) { return static_cast<double>(v) * factor; }, gain);
}
}  // namespace

const std::string_view* Act::server_name_of(std::string_view readable_name) {
  const int j = t1::joint_of_readable(readable_name);
  // The result points at the table entry itself, not at a copy.
  return j < 0 ? nullptr : &t1::JOINTS[static_cast<std::size_t>(j)].motor;
}

const SymmetryGroup* Act::symmetry_group_of(std::string_view group_name) {
  for (const SymmetryGroup& group : MOTOR_SYMMETRY)
    if (group.name == group_name) return &group;
  return nullptr;
}

void Act::Create(std::string_view model_name, std::string_view team_name, std::int64_t player_number) {
  CommandList += "(init ";
  CommandList += model_name;
  CommandList += ' ';
  CommandList += team_name;
  CommandList += ' ';
  append_number(CommandList, player_number);
  CommandList += ')';
}

void Act::Beam(const Number& x, const Number& y, const Number& theta) {
  CommandList += "(beam ";
  append_number(CommandList, x);
  CommandList += ' ';
  append_number(CommandList, y);
  CommandList += ' ';
  append_number(CommandList, theta);
  CommandList += ')';
}

void Act::SetJoints(std::span<const int> joint_idx, const NumberList& target_position,
                    const NumberList& target_velocity, const NumberList& kp, const NumberList& kv,
                    const NumberList& extra_torque) {
  const std::size_t n = joint_idx.size();
  // All five lists are checked before the first append, so a short list leaves CommandList
  // unchanged. Longer lists are accepted and their extra values ignored.
  for (const NumberList* list : {&target_position, &target_velocity, &kp, &kv, &extra_torque})
    if (list_size(*list) < n)
      throw CommandError("SetJoints: a value list holds " + std::to_string(list_size(*list)) + " values for " +
                         std::to_string(n) + " joints");
  for (std::size_t k = 0; k < n; ++k) {
    const int j = joint_idx[k];
    // Indices are checked one at a time, so commands for earlier indices of this call are already
    // in CommandList when this throws.
    if (j < 0 || j >= t1::JOINT_COUNT)
      throw CommandError("SetJoints: joint index " + std::to_string(j) + " is outside 0 to 22");
    // one command is written whole, then appended once
    char command[2 + longest_joint_name() + 5 * (1 + NUMBER_TEXT_MAX)];
    // The array bound covers two parentheses, the longest name, and five values of one space plus
    // at most NUMBER_TEXT_MAX bytes each. A further field needs a larger bound.
    char* p = command;
    *p++ = '(';
    const std::string_view name = t1::MOTOR_NAMES[static_cast<std::size_t>(j)];
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    p = write_list_value(p, target_position, k);
    p = write_list_value(p, target_velocity, k);
    p = write_list_value(p, kp, k);
    p = write_list_value(p, kv, k);
    p = write_list_value(p, extra_torque, k);
    *p++ = ')';
    CommandList.append(command, p);
  }
}

void Act::set_motor_target_position(std::string_view motor_name, const Number& target_position, const Number& kp,
                                    const Number& kd) {
  CommandList += '(';
  CommandList += motor_name;
  CommandList += ' ';
  append_number(CommandList, target_position);
  // Velocity is fixed at zero here and torque at the end, in the same field order as SetJoints.
  CommandList += " 0.0 ";
  append_number(CommandList, scaled(kp, MOTOR_KP_FACTOR));
  CommandList += ' ';
  append_number(CommandList, scaled(kd, MOTOR_KD_FACTOR));
  CommandList += " 0.0)";
}
