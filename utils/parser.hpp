// Parser of server messages: the s-expression text of one message into a message map of keys and values.
//
// The parse runs once per cycle on every message and is written for speed (parser.cpp: one loop over the text,
// a byte-class table, exact decimal numbers without the general conversion, a hash index for large maps). Its
// rules are those of a plain reading, in fuzz/parser_fuzzer.cpp, that splits the text into tokens, reads the
// expressions one by one and gathers repeated keys into lists; the fuzz target checks the two agree, value by
// value or on failing, on any text. Read the plain one to learn the rules, this one to change the speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "utils/memory.hpp"

// the deepest nesting a message may have: every "(" is one level, whether it opens an expression or is read as a
// key, until the ")" that ends its expression; a deeper text is a parse failure that says so
inline constexpr std::size_t MAX_NESTING_DEPTH = 512;

// equal texts, compared byte by byte: keys are a few bytes long, and for them a loop beats a call of memcmp
inline bool same_short_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// kind of a value in a message map
enum class ValueKind : std::uint8_t { EMPTY, INTEGER, DOUBLE, TEXT, LIST, MAP };

// one converted atom: a 64-bit integer, a double, or the atom's text unchanged
using Atom = std::variant<std::int64_t, double, std::string_view>;

// convert one atom: a whole decimal integer ("+7"), else a decimal floating-point number or an infinity or
// not-a-number word ("1.0", "5e-1", "NaN"), else the text itself ("0x10"). An integer beyond 64 bits is held
// as the nearest double.
Atom try_convert(std::string_view atom);

// index from (scope, text) to a number, to find repeated names in linear time; keeps its storage between uses
class TextIndex {
 public:
  // the most slots kept between uses; a larger table is given back by clear()
  static constexpr std::size_t KEPT_SLOTS = 1u << 16;
  // forget every entry; keep the storage unless it is larger than KEPT_SLOTS
  void clear();
  // bytes of the table
  std::size_t storage_bytes() const { return _slots.capacity() * sizeof(Slot); }
  // the number stored under (scope, text): the earlier one, or `number` when the text is new there
  std::uint32_t find_or_insert(std::uint32_t scope, std::string_view text, std::uint32_t number);

 private:
  struct Slot {
    std::uint32_t generation = 0;  // the slot is in use when it equals _generation
    std::uint32_t scope = 0;
    std::uint32_t number = 0;
    std::uint64_t hash = 0;
    std::string_view text;
  };
  void _grow();
  std::vector<Slot> _slots;
  std::size_t _used = 0;
  std::uint32_t _generation = 1;
};

class MessageMap;

// read-only view of one value in a message map; valid until that map is parsed into again or destroyed
class Value {
 public:
  class Iterator;
  // the elements of a list or the entries of a map, in the order of the text
  struct Children {
    const MessageMap* map;
    std::uint32_t first;
    Iterator begin() const;
    Iterator end() const;
  };

  ValueKind kind() const;
  bool is_empty() const { return kind() == ValueKind::EMPTY; }
  bool is_list() const { return kind() == ValueKind::LIST; }
  bool is_map() const { return kind() == ValueKind::MAP; }
  // integer, double or text
  bool is_atom() const;

  // an integer or a double, as a double; nothing for other kinds
  std::optional<double> number() const;
  // an integer; nothing for other kinds
  std::optional<std::int64_t> integer() const;
  // a text; nothing for other kinds
  std::optional<std::string_view> text() const;
  // an integer, double or text as the message spells it; nothing for other kinds
  std::optional<std::string_view> spelling() const;
  // the key under which this value is stored in its map; empty for list elements and the whole message
  std::string_view key() const;

  // number of elements of a list or entries of a map; 0 for other kinds
  std::size_t size() const;
  // elements of a list or entries of a map; none for other kinds
  Children children() const;
  // element `index` of a list (walks the list); nothing when out of range or not a list
  std::optional<Value> at(std::size_t index) const;
  // the entry of a map stored under `key`; nothing when absent or not a map
  std::optional<Value> find(std::string_view key) const;

 private:
  friend class MessageMap;
  Value(const MessageMap* map, std::uint32_t node) : _map(map), _node(node) {}
  const MessageMap* _map;
  std::uint32_t _node;
};

class Value::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Value;

  Iterator() = default;
  Iterator(const MessageMap* map, std::uint32_t node) : _map(map), _node(node) {}
  Value operator*() const { return Value(_map, _node); }
  Iterator& operator++();
  Iterator operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Iterator& other) const { return _node == other._node; }

 private:
  const MessageMap* _map = nullptr;
  std::uint32_t _node = 0;
};

// the message map of one server message: nested keys and values in one flat store that is reused when the
// same map is parsed into again, and the text they point into
class MessageMap {
 public:
  // an empty map
  MessageMap();

  // the whole message as a map value
  Value root() const { return Value(this, ROOT); }
  // the top-level entry under `key`; nothing when absent
  std::optional<Value> find(std::string_view key) const { return root().find(key); }
  // number of top-level keys
  std::size_t size() const { return root().size(); }
  bool empty() const { return size() == 0; }
  // bytes held by the map: its text, its node store and its key index, in use or kept for the next parse
  std::size_t storage_bytes() const;

 private:
  friend class Value;
  friend class Value::Iterator;
  friend struct Value::Children;
  friend class MessageParser;
  friend void parse_s_expression(std::string_view text, MessageMap& out);
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  static constexpr std::uint32_t ROOT = 0;

  // a piece of _text
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  // an atom's spelling and converted value
  struct AtomPart {
    std::uint32_t offset;
    std::uint32_t length;
    union {
      std::int64_t integer;
      double real;
    };
  };
  // the children of a list or map, chained through their `next`
  struct Chain {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t count;
  };
  // one value: `atom` holds for integers, doubles and texts, `chain` for lists, maps and the empty value
  struct Node {
    Span key;                   // the key, for map entries
    std::uint32_t next = NONE;  // next element or entry of the parent
    ValueKind kind = ValueKind::EMPTY;
    std::uint16_t key_tag = 0;  // _tag_of(key): keys with different tags differ
    union {
      AtomPart atom;
      Chain chain{NONE, NONE, 0};
    };
  };

  // back to the empty map, keeping the storage
  void _reset();
  // the most nodes kept between parses (a usual message has a few hundred)
  static constexpr std::size_t KEPT_NODES = std::size_t{1} << 16;
  // give back a text store beyond KEPT_BUFFER_BYTES and a node store beyond KEPT_NODES that the next text, of
  // `next_text_size` bytes, cannot need; true when something was given back
  bool _release_outsized(std::size_t next_text_size);
  std::string_view _slice(std::uint32_t offset, std::uint32_t length) const {
    return std::string_view(_text.data() + offset, length);
  }
  // the tag of a text: its length, first and last byte mixed, made without a loop over the text. Equal keys
  // always get the same tag, and keys of the messages mostly different ones, so that a compare is seldom needed.
  static std::uint16_t _tag_of(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned first = static_cast<unsigned char>(text.front());
    const unsigned last = static_cast<unsigned char>(text.back());
    return static_cast<std::uint16_t>((text.size() << 11) ^ (first << 4) ^ last);
  }

  std::string _text;
  std::vector<Node> _nodes;  // the nodes in use come first; the rest is storage kept for the next parse
  TextIndex _keys;           // (map, key) -> entry of large maps, during the parse
};

// the message map of one message text; fails with ParseError (and no map) on text that is not well formed
MessageMap parse_s_expression(std::string_view text);
// the same, into `out`, reusing its storage; on a failure `out` is left as the empty map. Storage beyond what a
// usual message needs (KEPT_BUFFER_BYTES of text, 65536 nodes, TextIndex::KEPT_SLOTS), left by an outsized
// earlier text, is given back first when this text does not need it.
void parse_s_expression(std::string_view text, MessageMap& out);

// the value written out for tests and reports: {k: v, ...}, [a, b], "text", 1, 1.0, empty
std::string to_text(const Value& value);
// a short description for failure messages: "the text \"x\"", "the integer 3", "a list of 2 values", "a map"
std::string describe_value(const Value& value);

// ---- inline definitions ----

inline ValueKind Value::kind() const { return _map->_nodes[_node].kind; }

inline bool Value::is_atom() const {
  const ValueKind k = kind();
  return k == ValueKind::INTEGER || k == ValueKind::DOUBLE || k == ValueKind::TEXT;
}

inline std::optional<double> Value::number() const {
  const MessageMap::Node& node = _map->_nodes[_node];
  if (node.kind == ValueKind::DOUBLE) return node.atom.real;
  if (node.kind == ValueKind::INTEGER) return static_cast<double>(node.atom.integer);
  return std::nullopt;
}

inline std::optional<std::int64_t> Value::integer() const {
  const MessageMap::Node& node = _map->_nodes[_node];
  if (node.kind == ValueKind::INTEGER) return node.atom.integer;
  return std::nullopt;
}

inline std::optional<std::string_view> Value::text() const {
  const MessageMap::Node& node = _map->_nodes[_node];
  if (node.kind == ValueKind::TEXT) return _map->_slice(node.atom.offset, node.atom.length);
  return std::nullopt;
}

inline std::optional<std::string_view> Value::spelling() const {
  if (!is_atom()) return std::nullopt;
  const MessageMap::Node& node = _map->_nodes[_node];
  return _map->_slice(node.atom.offset, node.atom.length);
}

inline std::string_view Value::key() const {
  const MessageMap::Node& node = _map->_nodes[_node];
  return _map->_slice(node.key.offset, node.key.length);
}

inline std::size_t Value::size() const {
  const MessageMap::Node& node = _map->_nodes[_node];
  return (node.kind == ValueKind::LIST || node.kind == ValueKind::MAP) ? node.chain.count : 0;
}

inline Value::Children Value::children() const {
  const MessageMap::Node& node = _map->_nodes[_node];
  const bool has_children = node.kind == ValueKind::LIST || node.kind == ValueKind::MAP;
  return Children{_map, has_children ? node.chain.first : MessageMap::NONE};
}

inline Value::Iterator Value::Children::begin() const { return Iterator(map, first); }
inline Value::Iterator Value::Children::end() const { return Iterator(map, MessageMap::NONE); }

inline Value::Iterator& Value::Iterator::operator++() {
  _node = _map->_nodes[_node].next;
  return *this;
}

inline std::optional<Value> Value::at(std::size_t index) const {
  if (kind() != ValueKind::LIST) return std::nullopt;
  for (const Value element : children()) {
    if (index == 0) return element;
    --index;
  }
  return std::nullopt;
}

inline std::optional<Value> Value::find(std::string_view wanted) const {
  const std::vector<MessageMap::Node>& nodes = _map->_nodes;
  if (nodes[_node].kind != ValueKind::MAP) return std::nullopt;
  const std::uint16_t tag = MessageMap::_tag_of(wanted);
  for (std::uint32_t entry = nodes[_node].chain.first; entry != MessageMap::NONE; entry = nodes[entry].next) {
    const MessageMap::Span key = nodes[entry].key;
    if (nodes[entry].key_tag != tag) continue;
    if (same_short_text(std::string_view(_map->_text.data() + key.offset, key.length), wanted))
      return Value(_map, entry);
  }
  return std::nullopt;
}
