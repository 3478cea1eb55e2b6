// Plain data of a keyframe file (maps in file order, lists, integers, reals, booleans, text, null) and its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "action/number_text.hpp"

// one value of a YAML document, as plain data
struct YamlValue {
  struct Entry;
  using List = std::vector<YamlValue>;
  // entries in file order; keys are unique
  using Map = std::vector<Entry>;
  using Data = std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map>;

  Data data;     // std::monostate is null
  int line = 0;  // line of the value in its file, from 1; 0 when unknown

  bool is_null() const { return std::holds_alternative<std::monostate>(data); }
  // the map, or nullptr when the value is not a map
  const Map* map() const { return std::get_if<Map>(&data); }
  // the list, or nullptr when the value is not a list
  const List* list() const { return std::get_if<List>(&data); }
  // the boolean, or nothing when the value is not one
  std::optional<bool> boolean() const;
  // the number as written (integer or real), or nothing when the value is not a number
  std::optional<Number> number() const;
  // the value of a key of a map, or nullptr when the value is not a map or lacks the key
  const YamlValue* find(std::string_view key) const;

  bool operator==(const YamlValue&) const = default;
};

struct YamlValue::Entry {
  std::string key;
  YamlValue value;

  bool operator==(const Entry&) const = default;
};

// the most bytes a keyframe file may hold; the shipped files hold about 10 KB
inline constexpr std::size_t MAX_DATA_FILE_BYTES = 1 << 20;
// the most values (scalars, nulls, lists, maps, every key included) a keyframe file may hold, counted with each
// alias expanded to the values it repeats; ignored keys count too
inline constexpr std::uint64_t MAX_YAML_VALUES = 50000;

// read a whole keyframe file; a missing or unreadable file, a file larger than MAX_DATA_FILE_BYTES or with more
// than MAX_YAML_VALUES values, a text that is not YAML, a duplicated key, an integer or real out of range or a
// nesting deeper than 32 levels fail with a DataFileError naming the file (and the limit)
YamlValue read_keyframe_file(const std::filesystem::path& file);
// the same for a text already in memory; `file` only names it in failures
YamlValue read_keyframe_text(const std::string& text, const std::string& file);
