#include "sim/link/commands.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "represetations/t1_joints.hpp"

namespace sim {

namespace {

constexpr int MAX_DEPTH = 32;

class Reader {
 public:
  // at most `most` expressions at the top; BadInput at the first beyond them
  explicit Reader(std::string_view text, std::size_t most = SIZE_MAX) : _text(text), _most(most) {}

  std::vector<Expression> all() {
    std::vector<Expression> out;
    for (_skip_blanks(); _at < _text.size(); _skip_blanks()) {
      if (_text[_at] != '(') _fail("text outside parentheses");
      if (out.size() == _most) _fail("more than " + std::to_string(_most) + " commands in one reply");
      out.push_back(_list(1));
    }
    return out;
  }

 private:
  [[noreturn]] void _fail(const std::string& what) const { throw BadInput(what + " at offset " + std::to_string(_at)); }

  void _skip_blanks() {
    while (_at < _text.size()) {
      const auto c = static_cast<unsigned char>(_text[_at]);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++_at;
        continue;
      }
      if (c < 0x20 || c == 0x7f) _fail("control character " + std::to_string(c));
      return;
    }
  }

  // at "(": read up to and including its ")"
  Expression _list(int depth) {
    if (depth > MAX_DEPTH) _fail("nesting deeper than " + std::to_string(MAX_DEPTH));
    const std::size_t start = _at++;
    Expression list;
    list.is_list = true;
    for (;;) {
      _skip_blanks();
      if (_at >= _text.size()) {
        _at = start;
        _fail("unclosed parenthesis");
      }
      const char c = _text[_at];
      if (c == ')') {
        if (list.items.empty()) _fail("empty expression");
        ++_at;
        return list;
      }
      if (c == '(') {
        if (list.items.empty()) _fail("expression without a name");
        list.items.push_back(_list(depth + 1));
        continue;
      }
      Expression word;
      const std::size_t begin = _at;
      while (_at < _text.size()) {
        const auto b = static_cast<unsigned char>(_text[_at]);
        if (b == '(' || b == ')' || b == ' ' || b == '\t' || b == '\n' || b == '\r') break;
        if (b < 0x20 || b == 0x7f) _fail("control character " + std::to_string(b));
        ++_at;
      }
      word.word = std::string(_text.substr(begin, _at - begin));
      list.items.push_back(std::move(word));
    }
  }

  std::string_view _text;
  std::size_t _most;
  std::size_t _at = 0;
};

// a finite number, or BadInput naming the command
double number_of(const Expression& e, std::string_view command) {
  if (e.is_list) throw BadInput("(" + std::string(command) + " ...): a list where a number belongs");
  const std::string& w = e.word;
  double value = 0.0;
  const char* first = w.data();
  if (w.size() > 1 && w[0] == '+' && w[1] != '-') ++first;
  const auto result = std::from_chars(first, w.data() + w.size(), value);
  if (result.ec != std::errc() || result.ptr != w.data() + w.size())
    throw BadInput("(" + std::string(command) + " ...): '" + w + "' is not a number");
  if (!std::isfinite(value)) throw BadInput("(" + std::string(command) + " ...): '" + w + "' is not a finite number");
  return value;
}

// written as a whole number: digits with an optional sign, no point and no exponent
bool is_integer_text(const Expression& e) {
  std::string_view w = e.word;
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.remove_prefix(1);
  if (w.empty()) return false;
  for (const char c : w)
    if (c < '0' || c > '9') return false;
  return true;
}

void expect_arguments(const Expression& list, std::size_t count) {
  if (list.items.size() != count + 1)
    throw BadInput("(" + list.items[0].word + " ...): " + std::to_string(list.items.size() - 1) +
                   " arguments, expected " + std::to_string(count));
}

Command command_of(const Expression& list) {
  const std::string& name = list.items[0].word;
  if (name == "init") {
    expect_arguments(list, 3);
    for (std::size_t k = 1; k <= 3; ++k)
      if (list.items[k].is_list) throw BadInput("(init ...): a list where a word belongs");
    if (!is_integer_text(list.items[3]))
      throw BadInput("(init ...): player number '" + list.items[3].word + "' is not a whole number");
    std::int64_t number = 0;
    const std::string& w = list.items[3].word;
    const char* first = w.data() + (w[0] == '+' ? 1 : 0);
    if (std::from_chars(first, w.data() + w.size(), number).ec != std::errc())
      throw BadInput("(init ...): player number '" + w + "' is out of range");
    return InitCommand{list.items[1].word, list.items[2].word, number};
  }
  if (name == "beam") {
    expect_arguments(list, 3);
    return BeamCommand{number_of(list.items[1], name), number_of(list.items[2], name), number_of(list.items[3], name)};
  }
  const int joint = joint_of_motor(name);
  if (joint >= 0) {
    expect_arguments(list, 5);
    MotorCommand m;
    m.joint = joint;
    m.position = number_of(list.items[1], name);
    m.velocity = number_of(list.items[2], name);
    m.kp = number_of(list.items[3], name);
    m.kd = number_of(list.items[4], name);
    m.torque = number_of(list.items[5], name);
    m.integer_gains = is_integer_text(list.items[3]) && is_integer_text(list.items[4]);
    return m;
  }
  return UnknownCommand{name};
}

}  // namespace

std::vector<Expression> read_expressions(std::string_view text) { return Reader(text).all(); }

int joint_of_motor(std::string_view name) { return t1::joint_of_motor(name); }

std::vector<Command> parse_reply(std::string_view text) {
  std::vector<Command> commands;
  for (const Expression& e : Reader(text, MAX_REPLY_COMMANDS).all()) commands.push_back(command_of(e));
  return commands;
}

}  // namespace sim
