// Reading JSON texts in tests: a strict reader of one value into a small tree.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
  enum class Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };
  Kind kind = Kind::NUL;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;           // an array's values
  std::map<std::string, JsonValue> keys;  // an object's members

  // the member of an object; std::out_of_range naming the key when absent or not an object
  const JsonValue& at(const std::string& key) const;
  bool has(const std::string& key) const { return kind == Kind::OBJECT && keys.count(key) > 0; }
  // an array of numbers as doubles; std::runtime_error when it is something else
  std::vector<double> numbers() const;
};

// the one value of a whole text (white space around it allowed); std::runtime_error naming the offset of
// anything that is not JSON
JsonValue read_json(std::string_view text);
