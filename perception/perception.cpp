#include "perception/perception.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "utils/errors.hpp"
#include "utils/hex.hpp"
#include "utils/utf8.hpp"

namespace {

using KeyPath = std::initializer_list<std::string_view>;

// the first `count` keys of a path written "GS -> pm"
std::string path_text(KeyPath path, std::size_t count) {
  std::string out;
  std::size_t k = 0;
  for (const std::string_view key : path) {
    // Stops after count keys, so a failure can name just the part of the path walked so far: GS ->
    // pm with count 1 gives "GS".
    if (k++ == count) break;
    if (!out.empty()) out += " -> ";
    out += key;
  }
  return out;
}

// the value at the key path below `root`; nothing when a key is absent or a perceptor on the way holds no value;
// BadPerceptor when a value on the way is neither a map nor empty
std::optional<Value> lookup(const Value& root, KeyPath path) {
  Value current = root;
  std::size_t depth = 0;
  for (const std::string_view key : path) {
    // Tested before the map check, so a perceptor without content counts as absent and not as
    // malformed.
    if (current.is_empty()) return std::nullopt;
    if (!current.is_map())
      throw BadPerceptor("perceptor " + path_text(path, depth) + " holds " + describe_value(current) +
                         ", should be a map with " + std::string(key));
    const std::optional<Value> next = current.find(key);
    if (!next) return std::nullopt;
    current = *next;
    // Counts the keys already followed. If See -> B holds a number, depth is 2 and the failure
    // names "See -> B" as the value that should be a map with pol.
    ++depth;
  }
  // The emptiness test runs only ahead of a further key, so an empty value at the very end of the
  // path is returned as it is.
  return current;
}

// the value at the key path; MissingPerceptor when it is absent
Value require(const Value& root, KeyPath path) {
  const std::optional<Value> value = lookup(root, path);
  if (!value) throw MissingPerceptor("missing perceptor " + path_text(path, path.size()));
  return *value;
}

// the first out.size() numbers of a reading; `path_of` names it in failures (made only on a failure)
template <class PathOf>
void read_numbers_named(const Value& reading, const PathOf& path_of, std::span<double> out) {
  const auto wanted = [&] { return std::to_string(out.size()) + (out.size() == 1 ? " number" : " numbers"); };
  if (!reading.is_list()) {
    if (out.size() == 1 && reading.number()) {
      out[0] = *reading.number();
      if (!std::isfinite(out[0]))
        throw BadPerceptor("perceptor " + path_of() + " holds " + describe_value(reading) +
                           ", should hold a finite number");
      return;
    }
    throw BadPerceptor("perceptor " + path_of() + " holds " + describe_value(reading) + ", should hold " + wanted());
  }
  if (reading.size() < out.size())
    throw BadPerceptor("perceptor " + path_of() + " holds " + std::to_string(reading.size()) + " values, should hold " +
                       wanted());
  std::size_t i = 0;
  for (const Value element : reading.children()) {
    if (i == out.size()) break;
    const std::optional<double> number = element.number();
    if (!number || !std::isfinite(*number))
      throw BadPerceptor("perceptor " + path_of() + " value " + std::to_string(i + 1) + " is " +
                         describe_value(element) + (number ? ", should be a finite number" : ", should be a number"));
    out[i++] = *number;
  }
}

// N numbers of the reading at the key path; MissingPerceptor when it is absent
template <int N>
Eigen::Matrix<double, N, 1> require_numbers(const Value& root, KeyPath path) {
  Eigen::Matrix<double, N, 1> out;
  read_numbers_named(
      require(root, path), [&] { return path_text(path, path.size()); }, std::span<double>(out.data(), N));
  return out;
}

// an atom naming something (a play mode, a team); BadPerceptor for other kinds
std::string_view require_name(const Value& root, KeyPath path, const char* what) {
  const Value value = require(root, path);
  const std::optional<std::string_view> name = value.spelling();
  if (!name)
    throw BadPerceptor("perceptor " + path_text(path, path.size()) + " holds " + describe_value(value) +
                       ", should be " + what);
  return *name;
}

// a joint perceptor's number `key` (ax, vx); MissingPerceptor or BadPerceptor when it is not one
double joint_number(const std::optional<Value>& value, std::string_view key, std::string_view joint) {
  if (!value)
    throw MissingPerceptor("missing perceptor HJ -> " + std::string(key) + " (joint " + std::string(joint) + ")");
  const std::optional<double> number = value->number();
  if (!number || !std::isfinite(*number))
    throw BadPerceptor("perceptor HJ -> " + std::string(key) + " of joint " + std::string(joint) + " holds " +
                       describe_value(*value) + (number ? ", should be a finite number" : ", should be a number"));
  return *number;
}

// empty the vector; its storage is kept unless an outsized message made it larger than a usual one needs
template <class Vector>
void clear_keeping_usual(Vector& v) {
  // A limit on capacity, not size: storage for 1024 elements is kept for the next message, for
  // 1025 it is given back. clear alone would never release it, hence the swap with an empty
  // vector.
  constexpr std::size_t USUAL_ELEMENTS = 1024;
  if (v.capacity() > USUAL_ELEMENTS)
    Vector().swap(v);
  else
    v.clear();
}

}  // namespace

void read_numbers(const Value& reading, std::string_view path, std::span<double> out) {
  read_numbers_named(
      reading, [&] { return std::string(path); }, out);
}

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
  // Unsigned, so that bytes from 0x80 up do not compare as negative where char is signed.
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs 32 bytes at a time
    if (i + 32 <= n) {
      std::uint64_t chunk[4];
      // Copying avoids reading the text through a misaligned 64-bit pointer.
      std::memcpy(chunk, s + i, 32);
      // The mask picks the top bit of every byte, which is clear in ASCII. One byte with it set
      // makes the result non-zero, and the scan goes on by single characters from i.
      if (((chunk[0] | chunk[1] | chunk[2] | chunk[3]) & 0x8080808080808080ull) == 0) {
        i += 32;
        continue;
      }
    }
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(s, i, n);
    // The offset is that of the byte where the broken sequence starts.
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

Perception::Perception(Communication& link) : com(link) {}

void Perception::perceive() {
  com._receive_message_into(_payload);
  take_in(_payload);
}

void Perception::take_in(std::string_view payload) {
  // the entries point into perception_dict, which the parse replaces
  clear_keeping_usual(players_dict);
  if (const std::optional<std::size_t> bad = find_invalid_utf8(payload))
    throw DecodeError("server message is not valid UTF-8: byte " + hex_byte(static_cast<unsigned char>(payload[*bad])) +
                      " at offset " + std::to_string(*bad));
  parse_s_expression(payload, perception_dict);
  get_joints(joints_pos);
  torso_pos = get_torso();
  gyro_pos = get_gyro();
  acc = get_acc();
  quat_pos = get_quat();
  ball_pos = get_ball();
  time = get_time();
  sim_time = get_sim_time();
  const double reading = sim_time.value_or(time);
  clock = _clock_reading ? clock + std::clamp(reading - *_clock_reading, 0.0, MAX_CLOCK_STEP) : reading;
  _clock_reading = reading;
  playmode.assign(get_playmode());
  my_side.assign(get_my_side());
  get_players_dict(players_dict);

  if (my_side == "right") {
    torso_pos.x() = -torso_pos.x();
    torso_pos.y() = -torso_pos.y();
    const double length = quat_pos.norm();
    if (length == 0.0)
      throw BadPerceptor("perceptor quat -> q has length zero; it cannot be turned into the right side's team frame");
    const Eigen::Vector4d q = quat_pos / length;
    // r (x) q with r = (0, 0, 0, 1), the 180 degree turn about z: (w, x, y, z) -> (-z, -y, x, w)
    quat_pos = Eigen::Vector4d(-q[3], -q[2], q[1], q[0]);
  }
}

void Perception::get_joints(Joints& joints) {
  clear_keeping_usual(joints.positions);
  clear_keeping_usual(joints.speeds);
  _joint_names.clear();
  const std::optional<Value> hj = perception_dict.find("HJ");
  if (!hj) return;
  const auto take = [&](const Value& entry) {
    if (!entry.is_map() && !entry.is_empty())
      throw BadPerceptor("perceptor HJ holds " + describe_value(entry) + ", should be a map with n, ax and vx");
    // one pass over the entry's perceptors instead of a search for each
    std::optional<Value> name_value, position_value, speed_value;
    for (const Value part : entry.children()) {
      const std::string_view key = part.key();
      if (same_short_text(key, "n"))
        name_value = part;
      else if (same_short_text(key, "ax"))
        position_value = part;
      else if (same_short_text(key, "vx"))
        speed_value = part;
    }
    if (!name_value) throw MissingPerceptor("missing perceptor HJ -> n");
    const std::optional<std::string_view> name = name_value->spelling();
    if (!name)
      throw BadPerceptor("perceptor HJ -> n holds " + describe_value(*name_value) + ", should be a joint name");
    const double position = joint_number(position_value, "ax", *name);
    const double speed = joint_number(speed_value, "vx", *name);
    const auto place = static_cast<std::uint32_t>(joints.positions.size());
    const std::uint32_t earlier = _joint_names.find_or_insert(0, *name, place);
    if (earlier != place) {
      joints.positions[earlier] = position;
      joints.speeds[earlier] = speed;
    } else {
      joints.positions.push_back(position);
      joints.speeds.push_back(speed);
    }
  };
  if (hj->is_list()) {
    for (const Value entry : hj->children()) take(entry);
  } else {
    take(*hj);
  }
}

// In the server's field frame; take_in applies the turn for the right side afterwards.
Eigen::Vector3d Perception::get_torso() const { return require_numbers<3>(perception_dict.root(), {"pos", "p"}); }

Eigen::Vector3d Perception::get_gyro() const { return require_numbers<3>(perception_dict.root(), {"GYR", "rt"}); }

Eigen::Vector3d Perception::get_acc() const { return require_numbers<3>(perception_dict.root(), {"ACC", "a"}); }

Eigen::Vector4d Perception::get_quat() const { return require_numbers<4>(perception_dict.root(), {"quat", "q"}); }

std::optional<Eigen::Vector3d> Perception::get_ball() const {
  const std::optional<Value> pol = lookup(perception_dict.root(), {"See", "B", "pol"});
  if (!pol) return std::nullopt;
  Eigen::Vector3d reading;
  read_numbers_named(
      *pol, [] { return std::string("See -> B -> pol"); }, std::span<double>(reading.data(), 3));
  return reading;
}

double Perception::get_time() const { return require_numbers<1>(perception_dict.root(), {"GS", "t"})[0]; }

std::optional<double> Perception::get_sim_time() const {
  const std::optional<Value> now = lookup(perception_dict.root(), {"time", "now"});
  if (!now) return std::nullopt;
  double reading = 0.0;
  read_numbers_named(
      *now, [] { return std::string("time -> now"); }, std::span<double>(&reading, 1));
  return reading;
}

std::string_view Perception::get_playmode() const {
  return require_name(perception_dict.root(), {"GS", "pm"}, "a play mode name");
}

std::string_view Perception::get_my_side() const {
  const std::string_view team_left = require_name(perception_dict.root(), {"GS", "tl"}, "a team name");
  // Both results are string literals, so the returned view stays valid after the call.
  return team_left == team_name ? "left" : "right";
}

void Perception::get_players_dict(std::vector<Value>& players) const {
  clear_keeping_usual(players);
  const std::optional<Value> seen = lookup(perception_dict.root(), {"See", "P"});
  if (!seen) return;
  if (seen->is_list()) {
    // Stores handles into perception_dict, not copies of the players, so they last only until the
    // next parse.
    for (const Value entry : seen->children()) players.push_back(entry);
  } else {
    players.push_back(*seen);
  }
}
