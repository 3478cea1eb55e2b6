#include "tests/support/json_reading.hpp"

#include <cctype>
#include <charconv>

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : _text(text) {}

  JsonValue whole() {
    JsonValue value = _value();
    _space();
    // Without this check, input such as "1 2" would be accepted as 1.
    if (_at < _text.size()) _fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void _fail(const std::string& what) const {
    throw std::runtime_error("JSON at offset " + std::to_string(_at) + ": " + what);
  }
  void _space() {
    while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\n' || _text[_at] == '\r'))
      ++_at;
  }
  // Leading white space is consumed even when the character does not match, so callers may try one
  // character after another.
  bool _take(char c) {
    _space();
    if (_at < _text.size() && _text[_at] == c) {
      ++_at;
      return true;
    }
    return false;
  }
  void _expect(char c) {
    if (!_take(c)) _fail(std::string("expected '") + c + "'");
  }
  // substr shortens at the end of the text, so a cut-off word like "tru" simply fails to match.
  // Nothing checks what follows the word: "truex" yields true here and is rejected by the caller
  // at the x.
  bool _word(std::string_view w) {
    if (_text.substr(_at, w.size()) != w) return false;
    _at += w.size();
    return true;
  }

  std::string _string() {
    _expect('"');
    std::string out;
    while (true) {
      if (_at >= _text.size()) _fail("unterminated string");
      const char c = _text[_at++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) _fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (_at >= _text.size()) _fail("unterminated escape");
      const char e = _text[_at++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          unsigned code = 0;
          const auto hex = _text.substr(_at, 4);
          const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
          if (hex.size() != 4 || error != std::errc() || end != hex.data() + 4) _fail("bad \\u escape");
          _at += 4;
          if (code >= 0x80) _fail("\\u escape beyond ASCII (not needed by these tests)");
          out += static_cast<char>(code);
          break;
        }
        default:
          _fail("bad escape");
      }
    }
  }

  JsonValue _number() {
    // JSON's grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    const std::size_t start = _at;
    // Returns how many digits were passed, so that callers can refuse an empty run, as in "1." or
    // "1e".
    const auto digits = [&] {
      const std::size_t from = _at;
      while (_at < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_at]))) ++_at;
      return _at - from;
    };
    if (_at < _text.size() && _text[_at] == '-') ++_at;
    // A leading zero stands alone: for "01" the number ends after the 0, and the leftover 1 makes
    // the caller fail.
    if (_at < _text.size() && _text[_at] == '0') {
      ++_at;
    } else if (digits() == 0) {
      _fail("bad number");
    }
    if (_at < _text.size() && _text[_at] == '.') {
      ++_at;
      if (digits() == 0) _fail("bad fraction");
    }
    if (_at < _text.size() && (_text[_at] == 'e' || _text[_at] == 'E')) {
      ++_at;
      if (_at < _text.size() && (_text[_at] == '+' || _text[_at] == '-')) ++_at;
      if (digits() == 0) _fail("bad exponent");
    }
    JsonValue v;
    v.kind = JsonValue::Kind::NUMBER;
    // The scan above has already fixed where the number ends, so the conversion gets exactly that
    // range. from_chars ignores the locale, so the decimal point is a dot everywhere.
    std::from_chars(_text.data() + start, _text.data() + _at, v.number);
    return v;
  }

  JsonValue _value() {
    _space();
    if (_at >= _text.size()) _fail("missing value");
    JsonValue v;
    const char c = _text[_at];
    if (c == '{') {
      ++_at;
      v.kind = JsonValue::Kind::OBJECT;
      // The empty object is settled here, so after a comma the loop insists on another key and
      // {"a":1,} is refused. The array branch works the same way.
      if (_take('}')) return v;
      do {
        _space();
        std::string key = _string();
        _expect(':');
        // emplace keeps the first entry when the key exists and reports false, which turns a
        // repeated key into an error instead of a silent loss.
        if (!v.keys.emplace(std::move(key), _value()).second) _fail("key given twice");
      } while (_take(','));
      _expect('}');
    } else if (c == '[') {
      ++_at;
      v.kind = JsonValue::Kind::ARRAY;
      if (_take(']')) return v;
      do v.items.push_back(_value());
      while (_take(','));
      _expect(']');
    } else if (c == '"') {
      v.kind = JsonValue::Kind::STRING;
      // The position still stands on the opening quote, because _string consumes it itself.
      v.text = _string();
    } else if (_word("true")) {
      v.kind = JsonValue::Kind::BOOLEAN;
      v.boolean = true;
    } else if (_word("false")) {
      v.kind = JsonValue::Kind::BOOLEAN;
    } else if (_word("null")) {
      v.kind = JsonValue::Kind::NUL;
    } else {
      // Whatever matched nothing above lands here, so a stray letter is reported as a bad number.
      v = _number();
    }
    return v;
  }

  std::string_view _text;
  std::size_t _at = 0;
};

}  // namespace

const JsonValue& JsonValue::at(const std::string& key) const {
  const auto found = keys.find(key);
  // A value that is not an object gives the same out_of_range as a missing key, so callers handle
  // one exception type for both.
  if (kind != Kind::OBJECT || found == keys.end()) throw std::out_of_range("no JSON member '" + key + "'");
  return found->second;
}

// One item of another kind fails the whole call, so a returned list has as many entries as the
// array; an empty array gives an empty list.
std::vector<double> JsonValue::numbers() const {
  if (kind != Kind::ARRAY) throw std::runtime_error("JSON value is not an array");
  std::vector<double> out;
  for (const JsonValue& item : items) {
    if (item.kind != Kind::NUMBER) throw std::runtime_error("JSON array holds a value that is not a number");
    out.push_back(item.number);
  }
  return out;
}

JsonValue read_json(std::string_view text) { return Reader(text).whole(); }
