// Fuzz target: parse_s_expression on any text, checked against a plain reading of the same rules — tokens split
// at white space around every parenthesis, expressions read one by one, repeated keys gathered into lists. The
// two must agree on failing or on the whole map, value by value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "utils/errors.hpp"
#include "utils/parser.hpp"

namespace {

// ---- the plain reading ----

struct Plain {
  ValueKind kind = ValueKind::EMPTY;
  std::variant<std::int64_t, double, std::string> atom;  // integers, doubles, texts
  std::vector<Plain> list;                               // lists; for maps, the values under `keys`
  std::vector<std::string> keys;                         // maps: the keys in the order of the text
};

// one expression as read: its key and its children, atoms or expressions
struct Expression {
  std::string key;
  std::vector<std::variant<std::string, Expression>> children;
};

struct PlainFailure {};

// byte length of a white-space character at text[i], 0 when there is none: the six ASCII ones and the Unicode
// ones U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 in UTF-8
std::size_t space_length(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  if (c != '\xC2' && c != '\xE1' && c != '\xE2' && c != '\xE3') return 0;
  const std::string_view rest = text.substr(i);
  for (const char* space : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                            "\xE2\x81\x9F", "\xE3\x80\x80"})
    if (rest.starts_with(space)) return std::string_view(space).size();
  if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && static_cast<unsigned char>(rest[2]) >= 0x80 &&
      static_cast<unsigned char>(rest[2]) <= 0x8A)
    return 3;
  return 0;
}

// a blank before and after every parenthesis, then the pieces between runs of white space
std::deque<std::string> plain_tokens(std::string_view text) {
  std::deque<std::string> tokens;
  std::string word;
  const auto end_word = [&] {
    if (!word.empty()) tokens.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '(' || text[i] == ')') {
      end_word();
      tokens.emplace_back(1, text[i++]);
    } else if (const std::size_t space = space_length(text, i); space != 0) {
      end_word();
      i += space;
    } else {
      word += text[i++];
    }
  }
  end_word();
  return tokens;
}

// one expression from the front of the queue: the opening token (unchecked), the key, the children up to ")";
// `levels` are the nesting levels open around it, each "(" one level, an opening token or a key
Expression read_expression(std::deque<std::string>& tokens, std::size_t levels) {
  tokens.pop_front();
  if (levels + 1 > MAX_NESTING_DEPTH || tokens.empty()) throw PlainFailure{};
  Expression expression{tokens.front(), {}};
  const std::size_t own_levels = tokens.front() == "(" ? 2 : 1;
  if (levels + own_levels > MAX_NESTING_DEPTH) throw PlainFailure{};
  tokens.pop_front();
  for (;;) {
    if (tokens.empty()) throw PlainFailure{};
    if (tokens.front() == ")") break;
    if (tokens.front() == "(") {
      expression.children.emplace_back(read_expression(tokens, levels + own_levels));
    } else {
      expression.children.emplace_back(std::move(tokens.front()));
      tokens.pop_front();
    }
  }
  tokens.pop_front();
  return expression;
}

Plain atom_value(const std::string& text) {
  Plain value;
  const Atom atom = try_convert(text);
  if (const auto* integer = std::get_if<std::int64_t>(&atom)) {
    value.kind = ValueKind::INTEGER;
    value.atom = *integer;
  } else if (const auto* real = std::get_if<double>(&atom)) {
    value.kind = ValueKind::DOUBLE;
    value.atom = *real;
  } else {
    value.kind = ValueKind::TEXT;
    value.atom = text;
  }
  return value;
}

Plain build_map(const std::vector<const Expression*>& expressions);

// an expression's value: a map of nested expressions, a list of atoms, one atom, or empty; mixed is a failure
Plain value_of(const Expression& expression) {
  std::size_t nested = 0;
  for (const auto& child : expression.children) nested += std::holds_alternative<Expression>(child);
  if (nested != 0) {
    if (nested != expression.children.size()) throw PlainFailure{};
    std::vector<const Expression*> children;
    for (const auto& child : expression.children) children.push_back(&std::get<Expression>(child));
    return build_map(children);
  }
  if (expression.children.size() == 1) return atom_value(std::get<std::string>(expression.children[0]));
  Plain value;
  if (expression.children.empty()) return value;
  value.kind = ValueKind::LIST;
  for (const auto& child : expression.children) value.list.push_back(atom_value(std::get<std::string>(child)));
  return value;
}

Plain build_map(const std::vector<const Expression*>& expressions) {
  Plain map;
  map.kind = ValueKind::MAP;
  std::unordered_map<std::string, std::size_t> place;  // key -> its index in map.keys
  for (const Expression* expression : expressions) {
    Plain value = value_of(*expression);
    const auto [found, is_new] = place.try_emplace(expression->key, map.keys.size());
    const std::size_t k = found->second;
    if (is_new) {
      map.keys.push_back(expression->key);
      map.list.push_back(std::move(value));
      continue;
    }
    Plain& stored = map.list[k];
    if (stored.kind != ValueKind::LIST) {
      Plain list;
      list.kind = ValueKind::LIST;
      list.list.push_back(std::move(stored));
      stored = std::move(list);
    }
    stored.list.push_back(std::move(value));
  }
  return map;
}

// the message map by the plain reading; PlainFailure where the text is not well formed
Plain plain_parse(std::string_view text) {
  std::deque<std::string> tokens = plain_tokens(text);
  std::vector<Expression> top;
  while (!tokens.empty()) top.push_back(read_expression(tokens, 0));
  std::vector<const Expression*> expressions;
  for (const Expression& expression : top) expressions.push_back(&expression);
  return build_map(expressions);
}

// ---- comparison ----

[[noreturn]] void disagree(const std::string& what) {
  std::fprintf(stderr, "parse_s_expression and the plain reading disagree: %s\n", what.c_str());
  std::abort();
}

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// where a value lies: the keys and list indices from the message down to it, written out only on a disagreement
struct Where {
  const Where* parent;
  std::string_view key;  // empty for a list element
  std::size_t index;
  std::string text() const {
    std::string out = parent ? parent->text() : "message";
    return key.empty() ? out + "[" + std::to_string(index) + "]" : out + " -> " + std::string(key);
  }
};

// maps up to this size also check every lookup by key (which scans the map)
constexpr std::size_t LOOKUP_CHECK_LIMIT = 64;

void compare(const Value& parsed, const Plain& plain, const Where* where) {
  const auto fail = [&](const std::string& what) { disagree((where ? where->text() : "message") + ": " + what); };
  if (parsed.kind() != plain.kind) fail("kind of " + describe_value(parsed));
  switch (plain.kind) {
    case ValueKind::EMPTY:
      return;
    case ValueKind::INTEGER:
      if (*parsed.integer() != std::get<std::int64_t>(plain.atom)) fail(describe_value(parsed));
      return;
    case ValueKind::DOUBLE:
      if (!same_double(*parsed.number(), std::get<double>(plain.atom))) fail(describe_value(parsed));
      return;
    case ValueKind::TEXT:
      if (*parsed.text() != std::get<std::string>(plain.atom)) fail(describe_value(parsed));
      return;
    case ValueKind::LIST: {
      if (parsed.size() != plain.list.size()) fail(describe_value(parsed));
      std::size_t i = 0;
      for (const Value element : parsed.children()) {
        const Where here{where, {}, i};
        compare(element, plain.list[i++], &here);
      }
      return;
    }
    case ValueKind::MAP: {
      if (parsed.size() != plain.keys.size()) fail("a map of " + std::to_string(parsed.size()) + " keys");
      std::size_t i = 0;
      for (const Value entry : parsed.children()) {
        const std::string& key = plain.keys[i];
        const Plain& value = plain.list[i++];
        if (entry.key() != key) fail("key '" + std::string(entry.key()) + "' for '" + key + "'");
        const Where here{where, key, 0};
        compare(entry, value, &here);
        if (plain.keys.size() > LOOKUP_CHECK_LIMIT) continue;
        // the lookup by key finds the same entry
        const std::optional<Value> found = parsed.find(key);
        if (!found || found->kind() != value.kind) fail("find('" + key + "')");
      }
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // reused as the perception reuses its map from message to message
  static MessageMap reused;
  bool parsed_ok = true;
  try {
    parse_s_expression(text, reused);
  } catch (const ParseError&) {
    parsed_ok = false;
    if (!reused.empty()) disagree("a failed parse left a partial map");
  }
  std::optional<Plain> plain;
  try {
    plain = plain_parse(text);
  } catch (const PlainFailure&) {
  }
  if (parsed_ok != plain.has_value())
    disagree(parsed_ok ? "the parse succeeded where the text is not well formed" : "the parse failed on good text");
  if (!parsed_ok) return 0;
  compare(reused.root(), *plain, nullptr);
  // writing the map out walks every value
  if (to_text(reused.root()).empty()) disagree("the map writes out as nothing");
  return 0;
}
