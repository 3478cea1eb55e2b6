#include "skills/keyframe/keyframe_file.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "utils/errors.hpp"

namespace {

// deeper nesting than a keyframe file needs; also stops a recursive alias (&a [*a])
constexpr int MAX_DEPTH = 32;

// line of a node from 1, or 0 when yaml-cpp has none
int line_of(const YAML::Node& node) {
  const int line = node.Mark().line;
  return line >= 0 ? line + 1 : 0;
}

std::string at_line(int line) { return line > 0 ? " (line " + std::to_string(line) + ")" : ""; }

std::string too_large(const std::string& file) {
  return "keyframe file " + file + ": more than " + std::to_string(MAX_DATA_FILE_BYTES) +
         " bytes, the most a data file may hold";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// number of decimal digits at the start of s
std::size_t digit_run(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && is_digit(s[n])) ++n;
  return n;
}

// [-+]?[0-9]+
bool is_integer_text(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  return !s.empty() && digit_run(s) == s.size();
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, and not an integer
bool is_real_text(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const std::size_t whole = digit_run(s);
  s.remove_prefix(whole);
  std::size_t fraction = 0;
  const bool has_point = !s.empty() && s[0] == '.';
  if (has_point) {
    s.remove_prefix(1);
    fraction = digit_run(s);
    s.remove_prefix(fraction);
  }
  if (whole == 0 && fraction == 0) return false;
  bool has_exponent = false;
  if (!s.empty() && (s[0] == 'e' || s[0] == 'E')) {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    const std::size_t exponent = digit_run(s);
    if (exponent == 0) return false;
    s.remove_prefix(exponent);
    has_exponent = true;
  }
  return s.empty() && (has_point || has_exponent);
}

// the value of a plain (unquoted, untagged) scalar by its raw text
YamlValue::Data plain_scalar(const std::string& text, const std::string& file, int line) {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);  // from_chars takes no '+'
  if (is_integer_text(text)) {
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (result.ec != std::errc{})
      throw DataFileError("keyframe file " + file + ": integer " + text + " is out of range" + at_line(line));
    return value;
  }
  if (is_real_text(text)) {
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc{})
      throw DataFileError("keyframe file " + file + ": real " + text + " is out of range" + at_line(line));
    return value;
  }
  if (text == ".inf" || text == ".Inf" || text == ".INF" || text == "+.inf" || text == "+.Inf" || text == "+.INF")
    return std::numeric_limits<double>::infinity();
  if (text == "-.inf" || text == "-.Inf" || text == "-.INF") return -std::numeric_limits<double>::infinity();
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  return text;
}

// Counts the values of the first document as the parser reports them, before a node of it is built: every
// scalar, null, list, map and alias as written, and every value again for each alias that repeats it. A file
// that passes holds at most MAX_YAML_VALUES values even with its aliases expanded.
class ValueCounter : public YAML::EventHandler {
 public:
  explicit ValueCounter(const std::string& file) : _file(file) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { _leaf(mark, anchor); }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string&) override {
    _leaf(mark, anchor);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    const auto size = _sizes.find(anchor);
    // an alias inside the value it names would repeat it without end
    if (size == _sizes.end())
      throw DataFileError("keyframe file " + _file + ": an alias names a value that holds it" + _line(mark));
    _written(mark);
    _count(mark, size->second);
    _hold(size->second);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    _open(mark, anchor);
  }
  void OnSequenceEnd() override { _close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    _open(mark, anchor);
  }
  void OnMapEnd() override { _close(); }

 private:
  // a list or map being read: its anchor and its values so far, itself included, aliases expanded
  struct Open {
    YAML::anchor_t anchor;
    std::uint64_t values;
  };

  std::string _line(const YAML::Mark& mark) const { return at_line(mark.line >= 0 ? mark.line + 1 : 0); }
  void _written(const YAML::Mark& mark) {
    if (++_written_values > MAX_YAML_VALUES)
      throw DataFileError("keyframe file " + _file + ": more than " + std::to_string(MAX_YAML_VALUES) +
                          " values, the most a data file may hold" + _line(mark));
  }
  // n more values in the document, aliases expanded
  void _count(const YAML::Mark& mark, std::uint64_t n) {
    _expanded += n;
    if (_expanded > MAX_YAML_VALUES)
      throw DataFileError("keyframe file " + _file + ": its aliases expand it to more than " +
                          std::to_string(MAX_YAML_VALUES) + " values, the most a data file may hold" + _line(mark));
  }
  // n more values in the innermost open list or map
  void _hold(std::uint64_t n) {
    if (!_open_values.empty()) _open_values.back().values += n;
  }
  void _leaf(const YAML::Mark& mark, YAML::anchor_t anchor) {
    _written(mark);
    _count(mark, 1);
    if (anchor != YAML::NullAnchor) _sizes[anchor] = 1;
    _hold(1);
  }
  void _open(const YAML::Mark& mark, YAML::anchor_t anchor) {
    _written(mark);
    _count(mark, 1);
    _open_values.push_back({anchor, 1});
  }
  void _close() {
    const Open done = _open_values.back();
    _open_values.pop_back();
    if (done.anchor != YAML::NullAnchor) _sizes[done.anchor] = done.values;
    _hold(done.values);
  }

  const std::string& _file;
  std::uint64_t _written_values = 0;
  std::uint64_t _expanded = 0;
  std::vector<Open> _open_values;
  std::unordered_map<YAML::anchor_t, std::uint64_t> _sizes;  // values of each finished anchored value
};

YamlValue convert(const YAML::Node& node, const std::string& file, int depth) {
  YamlValue value;
  value.line = line_of(node);
  if (depth > MAX_DEPTH)
    throw DataFileError("keyframe file " + file + ": nested deeper than " + std::to_string(MAX_DEPTH) + " levels" +
                        at_line(value.line));
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      // "?" marks a plain scalar; a quoted, block or explicitly tagged scalar is text
      value.data = node.Tag() == "?" ? plain_scalar(node.Scalar(), file, value.line) : YamlValue::Data{node.Scalar()};
      break;
    case YAML::NodeType::Sequence: {
      YamlValue::List list;
      for (const YAML::Node& item : node) list.push_back(convert(item, file, depth + 1));
      value.data = std::move(list);
      break;
    }
    case YAML::NodeType::Map: {
      YamlValue::Map map;
      for (const auto& pair : node) {
        const YAML::Node& key = pair.first;
        if (!key.IsScalar())
          throw DataFileError("keyframe file " + file + ": a map key is not a text" + at_line(line_of(key)));
        for (const YamlValue::Entry& earlier : map)
          if (earlier.key == key.Scalar())
            throw DataFileError("keyframe file " + file + ": key '" + key.Scalar() + "' appears twice in one map" +
                                at_line(line_of(key)));
        map.push_back({key.Scalar(), convert(pair.second, file, depth + 1)});
      }
      value.data = std::move(map);
      break;
    }
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      break;
  }
  return value;
}

}  // namespace

std::optional<bool> YamlValue::boolean() const {
  if (const bool* value = std::get_if<bool>(&data)) return *value;
  return std::nullopt;
}

std::optional<Number> YamlValue::number() const {
  if (const std::int64_t* integer = std::get_if<std::int64_t>(&data)) return Number{*integer};
  if (const double* real = std::get_if<double>(&data)) return Number{*real};
  return std::nullopt;
}

const YamlValue* YamlValue::find(std::string_view key) const {
  if (const Map* entries = map())
    for (const Entry& entry : *entries)
      if (entry.key == key) return &entry.value;
  return nullptr;
}

YamlValue read_keyframe_file(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    throw DataFileError("keyframe file " + name + ": " +
                        (std::filesystem::exists(file, error) ? "not a regular file" : "no such file"));
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > MAX_DATA_FILE_BYTES) throw DataFileError(too_large(name));
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataFileError("keyframe file " + name + ": cannot be opened");
  // one byte more than the limit shows a file that grew since its size was taken
  std::string text;
  char buffer[4096];
  while (text.size() <= MAX_DATA_FILE_BYTES && (in.read(buffer, sizeof buffer) || in.gcount() > 0))
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw DataFileError("keyframe file " + name + ": cannot be read");
  return read_keyframe_text(text, name);
}

YamlValue read_keyframe_text(const std::string& text, const std::string& file) {
  if (text.size() > MAX_DATA_FILE_BYTES) throw DataFileError(too_large(file));
  YAML::Node document;
  try {
    // the values are counted as the parser meets them, so that no node is built of a file over the limits
    std::istringstream in(text);
    YAML::Parser parser(in);
    ValueCounter counter(file);
    parser.HandleNextDocument(counter);
    document = YAML::Load(text);
  } catch (const YAML::Exception& failure) {
    throw DataFileError("keyframe file " + file + ": not YAML: " + failure.msg +
                        at_line(failure.mark.line >= 0 ? failure.mark.line + 1 : 0));
  }
  return convert(document, file, 0);
}
