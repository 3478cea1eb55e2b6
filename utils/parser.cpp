#include "utils/parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "utils/errors.hpp"
#include "utils/memory.hpp"

namespace {

constexpr std::uint32_t NO_NODE = 0xFFFFFFFFu;
// maps with at least this many keys find repeated keys through the hash index instead of a scan (a scan of a
// few keys costs less than hashing them, and most maps of a message hold two or three)
constexpr std::uint32_t INDEXED_MAP_SIZE = 16;

// ---- characters and tokens ----

// The role of each byte comes from one table load instead of a chain of compares in the loop over the text.
// WORD_CHAR: any other byte of a word; NUL: a word byte, or the terminator one past the end of the text
enum CharClass : std::uint8_t { WORD_CHAR, DIGIT, POINT, NUL, SPACE, OPEN, CLOSE, NON_ASCII };

constexpr std::array<std::uint8_t, 256> make_char_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0x80; c < 0x100; ++c) classes[static_cast<std::size_t>(c)] = NON_ASCII;
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[static_cast<unsigned char>(c)] = SPACE;
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = DIGIT;
  classes['.'] = POINT;
  classes[0] = NUL;
  classes['('] = OPEN;
  classes[')'] = CLOSE;
  return classes;
}
constexpr std::array<std::uint8_t, 256> CHAR_CLASS = make_char_classes();

// byte length of the non-ASCII Unicode white-space character at p (the text ending at `end`), 0 when there is none:
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
std::size_t non_ascii_space_length(const char* p, const char* end) {
  const auto byte = [&](std::ptrdiff_t k) { return k < end - p ? static_cast<unsigned char>(p[k]) : 0u; };
  const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2);
  if (b0 == 0xC2) return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (b0 == 0xE2 && b1 == 0x80) return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
  if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  return 0;
}

// a word read as "[sign] digits [. digits]" on the way: its digits as one whole number, and where the point was
struct DecimalScan {
  bool plain = false;  // the word has that form, with 1 to 19 digits
  bool negative = false;
  bool has_point = false;
  std::uint64_t digits = 0;
  std::uint32_t fraction_digits = 0;
};

// the value of a decimal digit; 10 or more for any other byte
inline unsigned digit_value(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// ---- atoms ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// the nearest double of a decimal number text without a sign; out-of-range values become inf or 0
double decimal_to_double(std::string_view digits) {
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc::result_out_of_range) value = std::strtod(std::string(digits).c_str(), nullptr);
  return value;
}

// powers of ten that doubles hold exactly
constexpr std::array<double, 23> EXACT_POWERS_OF_TEN = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// the value of a decimal scan when it is exact without further work: an integer within 64 bits, or digits /
// 10^k with both exact doubles, so that the one division rounds correctly; false when the general rules must
// decide. Nearly every number of a message ("-14.09", "0.00") takes this path, which saves the general
// conversion's cost on each of the hundred or so numbers of a message.
bool exact_decimal(const DecimalScan& scan, ValueKind& kind, std::int64_t& integer, double& real) {
  constexpr std::uint64_t EXACT_DOUBLE_LIMIT = std::uint64_t{1} << 53;
  constexpr std::uint64_t INT64_LIMIT = std::uint64_t{1} << 63;  // |INT64_MIN|
  if (!scan.plain) return false;
  if (!scan.has_point) {
    if (scan.digits >= INT64_LIMIT && !(scan.negative && scan.digits == INT64_LIMIT)) return false;
    integer = scan.negative ? static_cast<std::int64_t>(~scan.digits + 1) : static_cast<std::int64_t>(scan.digits);
    kind = ValueKind::INTEGER;
    return true;
  }
  if (scan.digits > EXACT_DOUBLE_LIMIT || scan.fraction_digits >= EXACT_POWERS_OF_TEN.size()) return false;
  const double value = static_cast<double>(scan.digits) / EXACT_POWERS_OF_TEN[scan.fraction_digits];
  real = scan.negative ? -value : value;
  kind = ValueKind::DOUBLE;
  return true;
}

// the kind of one atom by the general rules, with its integer or double value stored into `integer` or `real`
ValueKind convert_atom(std::string_view atom, std::int64_t& integer, double& real) {
  std::size_t i = 0;
  bool negative = false;
  if (!atom.empty() && (atom[0] == '+' || atom[0] == '-')) {
    negative = atom[0] == '-';
    i = 1;
  }
  const std::string_view body = atom.substr(i);
  if (body.empty()) return ValueKind::TEXT;
  // names ("torso", "he1", "PlayOn"): only digits, a point or the words inf, infinity and nan make numbers
  const char lead = static_cast<char>(body[0] | 0x20);
  if (!is_digit(body[0]) && body[0] != '.' && lead != 'i' && lead != 'n') return ValueKind::TEXT;

  bool all_digits = true;
  for (const char c : body) all_digits = all_digits && is_digit(c);
  if (all_digits) {
    const char* begin = negative ? atom.data() : body.data();
    const auto result = std::from_chars(begin, atom.data() + atom.size(), integer);
    if (result.ec == std::errc()) return ValueKind::INTEGER;
    // beyond 64 bits: held as the nearest double
    real = decimal_to_double(body);
    if (negative) real = -real;
    return ValueKind::DOUBLE;
  }

  if (is_digit(body[0]) || body[0] == '.') {
    double value = 0.0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ptr != body.data() + body.size()) return ValueKind::TEXT;
    if (result.ec == std::errc::result_out_of_range)
      value = decimal_to_double(body);
    else if (result.ec != std::errc())
      return ValueKind::TEXT;
    real = negative ? -value : value;
    return ValueKind::DOUBLE;
  }

  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    real = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return ValueKind::DOUBLE;
  }
  if (equals_ignoring_case(body, "nan")) {
    real = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    return ValueKind::DOUBLE;
  }
  return ValueKind::TEXT;
}

// a word of the text for a failure message, shortened when long
std::string quoted(std::string_view word) {
  constexpr std::size_t LONGEST = 32;
  std::string out(1, '\'');
  out.append(word.substr(0, LONGEST));
  out.append(word.size() > LONGEST ? "...'" : "'");
  return out;
}

std::uint64_t hash_of(std::uint32_t scope, std::string_view text) {
  // FNV-1a over the bytes, then the scope mixed in
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  h ^= (std::uint64_t{scope} + 1) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

void append_double(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  if (text.find_first_not_of("-0123456789") == std::string_view::npos) out += ".0";
}

}  // namespace

Atom try_convert(std::string_view atom) {
  std::int64_t integer = 0;
  double real = 0.0;
  switch (convert_atom(atom, integer, real)) {
    case ValueKind::INTEGER:
      return integer;
    case ValueKind::DOUBLE:
      return real;
    default:
      return atom;
  }
}

// ---- TextIndex ----

void TextIndex::clear() {
  _used = 0;
  if (_slots.size() > KEPT_SLOTS) {
    std::vector<Slot>().swap(_slots);
    _generation = 1;
    return;
  }
  if (++_generation == 0) {
    for (Slot& slot : _slots) slot.generation = 0;
    _generation = 1;
  }
}

std::uint32_t TextIndex::find_or_insert(std::uint32_t scope, std::string_view text, std::uint32_t number) {
  if ((_used + 1) * 2 > _slots.size()) _grow();
  const std::uint64_t hash = hash_of(scope, text);
  const std::size_t mask = _slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = _slots[i];
    if (slot.generation != _generation) {
      slot = Slot{_generation, scope, number, hash, text};
      ++_used;
      return number;
    }
    if (slot.hash == hash && slot.scope == scope && slot.text == text) return slot.number;
  }
}

void TextIndex::_grow() {
  std::vector<Slot> old = std::move(_slots);
  _slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = _slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.generation != _generation) continue;
    std::size_t i = slot.hash & mask;
    while (_slots[i].generation == _generation) i = (i + 1) & mask;
    _slots[i] = slot;
  }
}

// ---- MessageMap and the parse ----

MessageMap::MessageMap() { _reset(); }

std::size_t MessageMap::storage_bytes() const {
  return _text.capacity() + _nodes.capacity() * sizeof(Node) + _keys.storage_bytes();
}

bool MessageMap::_release_outsized(std::size_t next_text_size) {
  bool released = false;
  if (_text.capacity() > KEPT_BUFFER_BYTES && next_text_size <= KEPT_BUFFER_BYTES) {
    std::string().swap(_text);
    released = true;
  }
  // a text has at most one node per two bytes, plus the root ("(a 1 1 1 ...")
  if (_nodes.capacity() > KEPT_NODES && next_text_size / 2 + 1 <= KEPT_NODES) {
    std::vector<Node>().swap(_nodes);
    released = true;
  }
  return released;
}

void MessageMap::_reset() {
  _text.clear();
  _keys.clear();
  if (_nodes.empty()) _nodes.resize(1);
  Node root;
  root.kind = ValueKind::MAP;
  _nodes[ROOT] = root;
}

// the steps of one parse, working in the storage of the map being filled: one pass over the text, each
// expression's value stored in its map as soon as its closing parenthesis is read. One loop reads the whole
// text, with the place in the text, the node store and the innermost map in locals; an expression whose value
// is a map keeps the enclosing one on a stack of its own.
class MessageParser {
 public:
  static void parse(MessageMap& out) { MessageParser(out)._parse(); }

 private:
  using Node = MessageMap::Node;
  using Span = MessageMap::Span;

  // an expression whose value is a map, while its nested expressions are read
  // (no default values: the stack of them is not filled before use)
  struct Frame {
    std::uint32_t map;   // the map its value goes into
    std::uint32_t open;  // the byte of its opening token
    std::uint32_t key_offset;
    std::uint32_t key_length;
    std::uint16_t key_tag;
    std::uint8_t levels;  // nesting levels it holds open: 2 when its key is "(", else 1
  };

  explicit MessageParser(MessageMap& out)
      : _out(out),
        _begin(out._text.data()),
        _end(out._text.data() + out._text.size()),
        _nodes(out._nodes.data()),
        _capacity(static_cast<std::uint32_t>(out._nodes.size())) {}

  // the text must be followed by a NUL byte (as a std::string's is), which ends the scans: the loops over a word
  // or white space stop at it without testing for the end of the text on every byte
  void _parse() {
    const char* const begin = _begin;
    const char* const end = _end;
    const char* p = begin;
    std::uint32_t map = MessageMap::ROOT;  // the innermost open map
    std::size_t depth = 0;                 // frames in use: expressions open around the next one
    // nesting levels open around the next token: every "(" counts one, whether it opens an expression or is
    // read as a key, until the ")" that ends its expression
    std::size_t levels = 0;
    for (;;) {
      p = _skip_space(p);
      std::uint32_t open = 0;
      if (depth == 0) {
        // the top level: any token opens an expression
        if (p == end) return;
        open = static_cast<std::uint32_t>(p - begin);
        const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
        p = (c == OPEN || c == CLOSE) ? p + 1 : _word_end(p);
      } else {
        const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
        if (c == CLOSE) {  // the end of the innermost map: its value is stored under its key
          ++p;
          const Frame& frame = _frames[--depth];
          levels -= frame.levels;
          _store(frame.map, Span{frame.key_offset, frame.key_length}, frame.key_tag, map);
          map = frame.map;
          continue;
        }
        if (c != OPEN) {
          const Frame& frame = _frames[depth - 1];
          const Span key{frame.key_offset, frame.key_length};
          if (p == end) _throw_not_closed(frame.open, key);
          _throw_mixed(frame.open, key);
        }
        open = static_cast<std::uint32_t>(p - begin);
        ++p;
      }
      // after the opening token: the key, then the children
      if (levels + 1 > MAX_NESTING_DEPTH) _throw_too_deep(open);
      p = _skip_space(p);
      if (p == end)
        throw ParseError("expression opened at byte " + std::to_string(open) + " has no key: the text ends");
      // the key may be a parenthesis, which is read as no word; a "(" key is one more level of nesting
      const char* const key_begin = p;
      std::uint8_t own_levels = 1;
      {
        const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
        if (c == OPEN) {
          own_levels = 2;
          if (levels + own_levels > MAX_NESTING_DEPTH) _throw_too_deep(static_cast<std::uint32_t>(p - begin));
        }
        p = (c == OPEN || c == CLOSE) ? p + 1 : _word_end(p);
      }
      const Span key{static_cast<std::uint32_t>(key_begin - begin), static_cast<std::uint32_t>(p - key_begin)};
      const std::uint16_t key_tag =
          MessageMap::_tag_of(std::string_view(key_begin, static_cast<std::size_t>(p - key_begin)));
      p = _skip_space(p);
      const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
      if (c == CLOSE) {  // no children: the empty value
        ++p;
        _store(map, key, key_tag, _new_chain_node(ValueKind::EMPTY));
        continue;
      }
      if (c == OPEN) {  // nested expressions: a map, filled before its value is stored
        _frames[depth++] = Frame{map, open, key.offset, key.length, key_tag, own_levels};
        levels += own_levels;
        map = _new_chain_node(ValueKind::MAP);
        continue;
      }
      if (p == end) _throw_not_closed(open, key);
      // atoms: one converted atom, or the list of them
      std::uint32_t value = _atom_node(p);
      p = _skip_space(p);
      if (_is_word(p)) {
        const std::uint32_t first = value;
        value = _new_chain_node(ValueKind::LIST);
        std::uint32_t last = first;
        std::uint32_t count = 1;
        do {
          const std::uint32_t atom = _atom_node(p);
          _nodes[last].next = atom;
          last = atom;
          ++count;
          p = _skip_space(p);
        } while (_is_word(p));
        _nodes[value].chain = MessageMap::Chain{first, last, count};
      }
      if (*p == '(') _throw_mixed(open, key);
      if (p == end) _throw_not_closed(open, key);
      ++p;  // the ")"
      _store(map, key, key_tag, value);
    }
  }

  static const char* _skip_space_slow(const char* p, const char* end) {
    for (;;) {
      const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
      if (c == SPACE) {
        ++p;
        continue;
      }
      if (c == NON_ASCII) {
        const std::size_t space = non_ascii_space_length(p, end);
        if (space != 0) {
          p += space;
          continue;
        }
      }
      return p;
    }
  }

  // past the white space at p
  const char* _skip_space(const char* p) const {
    // mostly one blank or none
    if (*p == ' ') ++p;
    const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
    if (c != SPACE && c != NON_ASCII) return p;
    return _skip_space_slow(p, _end);
  }

  // true when a word starts at p, which is past white space: no parenthesis and not the end of the text
  bool _is_word(const char* p) const {
    const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
    return c != OPEN && c != CLOSE && p != _end;
  }

  // true when the byte at p ends a word: white space, a parenthesis, or the end of the text
  bool _ends_word(const char* p) const {
    const std::uint8_t c = CHAR_CLASS[static_cast<unsigned char>(*p)];
    if (c < NUL) return false;
    if (c == NUL) return p == _end;
    if (c == NON_ASCII) return non_ascii_space_length(p, _end) != 0;
    return true;  // SPACE, OPEN, CLOSE
  }

  // the end of the word at p
  const char* _word_end(const char* p) const {
    for (;;) {
      while (CHAR_CLASS[static_cast<unsigned char>(*p)] < NUL) ++p;
      if (_ends_word(p)) return p;
      ++p;
    }
  }

  // a new node at the end of the store: its index
  std::uint32_t _new_index() {
    if (_count == _capacity) _grow();
    return _count++;
  }

  void _grow() {
    std::vector<Node>& nodes = _out._nodes;
    nodes.resize(std::max<std::size_t>(64, nodes.size() * 2));
    _nodes = nodes.data();
    _capacity = static_cast<std::uint32_t>(std::min<std::size_t>(nodes.size(), NO_NODE));
  }

  // a new empty value, list or map
  std::uint32_t _new_chain_node(ValueKind kind) {
    const std::uint32_t index = _new_index();
    Node& node = _nodes[index];
    node.key = Span{};
    node.next = NO_NODE;
    node.kind = kind;
    node.key_tag = 0;
    node.chain = MessageMap::Chain{NO_NODE, NO_NODE, 0};
    return index;
  }

  // the node of the atom at p, which p moves past. The word is read as a decimal number "[sign] digits
  // [. digits]" on the way: the digits run and the fraction run are read in loops of their own; the usual
  // numbers ("12", "-14.09") are then made exactly as the general rules of try_convert make them
  std::uint32_t _atom_node(const char*& at) {
    const char* const start = at;
    const char* p = start;
    bool negative = false;
    if (*p == '-' || *p == '+') {
      negative = *p == '-';
      ++p;
    }
    std::uint64_t digits = 0;
    const char* const integer_part = p;
    for (unsigned d; (d = digit_value(*p)) < 10; ++p) digits = digits * 10 + d;
    const auto integer_digits = static_cast<std::uint32_t>(p - integer_part);
    std::uint32_t fraction_digits = 0;
    const bool has_point = *p == '.';
    if (has_point) {
      const char* const fraction_part = ++p;
      for (unsigned d; (d = digit_value(*p)) < 10; ++p) digits = digits * 10 + d;
      fraction_digits = static_cast<std::uint32_t>(p - fraction_part);
    }
    const std::uint32_t digit_count = integer_digits + fraction_digits;
    bool plain = digit_count >= 1 && digit_count <= 19;
    if (!_ends_word(p)) {
      plain = false;
      p = _word_end(p + 1);
    }
    at = p;
    const std::uint32_t index = _new_index();
    Node& node = _nodes[index];
    node.key = Span{};
    node.next = NO_NODE;
    node.key_tag = 0;
    node.atom.offset = static_cast<std::uint32_t>(start - _begin);
    node.atom.length = static_cast<std::uint32_t>(p - start);
    const DecimalScan scan{plain, negative, has_point, digits, fraction_digits};
    if (!exact_decimal(scan, node.kind, node.atom.integer, node.atom.real))
      node.kind =
          convert_atom(std::string_view(start, static_cast<std::size_t>(p - start)), node.atom.integer, node.atom.real);
    return index;
  }

  [[noreturn]] static void _throw_too_deep(std::uint32_t at) {
    throw ParseError("expressions nested deeper than " + std::to_string(MAX_NESTING_DEPTH) + " levels, at byte " +
                     std::to_string(at));
  }

  [[noreturn]] void _throw_not_closed(std::uint32_t open, Span key) const {
    throw ParseError("expression " + quoted(_out._slice(key.offset, key.length)) + " opened at byte " +
                     std::to_string(open) + " is not closed: the text ends");
  }

  [[noreturn]] void _throw_mixed(std::uint32_t open, Span key) const {
    throw ParseError("expression " + quoted(_out._slice(key.offset, key.length)) + " opened at byte " +
                     std::to_string(open) + " mixes nested expressions and atoms");
  }

  void _append_child(std::uint32_t parent, std::uint32_t child) {
    MessageMap::Chain& chain = _nodes[parent].chain;
    (chain.last == NO_NODE ? chain.first : _nodes[chain.last].next) = child;
    chain.last = child;
    ++chain.count;
  }

  std::string_view _key_of(std::uint32_t node) const {
    return std::string_view(_begin + _nodes[node].key.offset, _nodes[node].key.length);
  }

  // the entry of `map` under the key, or NO_NODE; a large map adds `candidate` under the key when it is new
  std::uint32_t _find_entry(std::uint32_t map, std::string_view key, std::uint16_t tag, std::uint32_t candidate) {
    const MessageMap::Chain& entries = _nodes[map].chain;
    const auto same_key = [&](std::uint32_t entry) {
      return _nodes[entry].key_tag == tag && same_short_text(_key_of(entry), key);
    };
    // repeated keys mostly follow each other (HJ, P, L): the latest entry first
    if (entries.last != NO_NODE && same_key(entries.last)) return entries.last;
    if (entries.count >= INDEXED_MAP_SIZE) {
      const std::uint32_t found = _out._keys.find_or_insert(map, key, candidate);
      return found == candidate ? NO_NODE : found;
    }
    for (std::uint32_t entry = entries.first; entry != NO_NODE; entry = _nodes[entry].next)
      if (same_key(entry)) return entry;
    return NO_NODE;
  }

  // store `value` under the key in `map`; a key already present gathers its values into a list
  void _store(std::uint32_t map, Span key_span, std::uint16_t key_tag, std::uint32_t value) {
    const std::string_view key(_begin + key_span.offset, key_span.length);
    const std::uint32_t existing = _find_entry(map, key, key_tag, value);
    if (existing == NO_NODE) {
      _nodes[value].key = key_span;
      _nodes[value].key_tag = key_tag;
      _append_child(map, value);
      if (_nodes[map].chain.count == INDEXED_MAP_SIZE)
        for (std::uint32_t entry = _nodes[map].chain.first; entry != NO_NODE; entry = _nodes[entry].next)
          _out._keys.find_or_insert(map, _key_of(entry), entry);
      return;
    }
    if (_nodes[existing].kind != ValueKind::LIST) {
      // the stored value moves into a new node, and its place in the map becomes a list of just that value
      const std::uint32_t moved_index = _new_index();
      Node& moved = _nodes[moved_index];
      moved = _nodes[existing];
      moved.next = NO_NODE;
      moved.key = Span{};
      moved.key_tag = 0;
      Node& list = _nodes[existing];
      list.kind = ValueKind::LIST;
      list.chain = MessageMap::Chain{moved_index, moved_index, 1};
    }
    _append_child(existing, value);
  }

  MessageMap& _out;
  const char* const _begin;
  const char* const _end;
  Node* _nodes;  // the map's node store, of _capacity nodes, the first _count of them in use
  std::uint32_t _count = 1;
  std::uint32_t _capacity;
  std::array<Frame, MAX_NESTING_DEPTH> _frames;
};

void parse_s_expression(std::string_view text, MessageMap& out) {
  const std::size_t index_before = out._keys.storage_bytes();
  const bool released = out._release_outsized(text.size());
  out._reset();
  if (released || out._keys.storage_bytes() < index_before) give_back_memory();
  if (text.size() >= NO_NODE)
    throw ParseError("message of " + std::to_string(text.size()) + " bytes is too long to parse");
  out._text.assign(text);
  try {
    MessageParser::parse(out);
  } catch (...) {
    out._reset();
    throw;
  }
}

MessageMap parse_s_expression(std::string_view text) {
  MessageMap map;
  parse_s_expression(text, map);
  return map;
}

// ---- writing values out ----

namespace {
void append_text(std::string& out, const Value& value) {
  switch (value.kind()) {
    case ValueKind::EMPTY:
      out += "empty";
      return;
    case ValueKind::INTEGER:
      out += std::to_string(*value.integer());
      return;
    case ValueKind::DOUBLE:
      append_double(out, *value.number());
      return;
    case ValueKind::TEXT:
      out += '"';
      out += *value.text();
      out += '"';
      return;
    case ValueKind::LIST: {
      out += '[';
      bool first = true;
      for (const Value element : value.children()) {
        if (!first) out += ", ";
        first = false;
        append_text(out, element);
      }
      out += ']';
      return;
    }
    case ValueKind::MAP: {
      out += '{';
      bool first = true;
      for (const Value entry : value.children()) {
        if (!first) out += ", ";
        first = false;
        out += entry.key();
        out += ": ";
        append_text(out, entry);
      }
      out += '}';
      return;
    }
  }
}
}  // namespace

std::string to_text(const Value& value) {
  std::string out;
  append_text(out, value);
  return out;
}

std::string describe_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::EMPTY:
      return "no value";
    case ValueKind::INTEGER:
      return "the integer " + std::to_string(*value.integer());
    case ValueKind::DOUBLE: {
      std::string out = "the number ";
      append_double(out, *value.number());
      return out;
    }
    case ValueKind::TEXT:
      return "the text " + quoted(*value.text());
    case ValueKind::LIST:
      return "a list of " + std::to_string(value.size()) + " values";
    case ValueKind::MAP:
      return "a map";
  }
  return "a value";
}
