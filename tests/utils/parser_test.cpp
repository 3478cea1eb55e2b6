// Tests the message parser: value kinds, atom conversion, repeated keys, failures, nesting and storage reuse.
#include "utils/parser.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "utils/errors.hpp"

namespace {

// the whole map written out: {k: v}, [a, b], "text", 1 (integer), 1.0 (double), empty
std::string parsed(std::string_view text) { return to_text(parse_s_expression(text).root()); }

struct MapCase {
  const char* name;
  std::string text;
  const char* expected;
};

class ParsedMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(ParsedMap, HoldsTheValuesOfTheText) { EXPECT_EQ(parsed(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsedMap,
    ::testing::Values(
        MapCase{"empty_text", "", "{}"}, MapCase{"blanks_only", " \t\r\n ", "{}"},
        MapCase{"integer_double_text", "(a 1)(b 2.5)(c x)", R"({a: 1, b: 2.5, c: "x"})"},
        MapCase{"list_of_atoms", "(pol 3.2 -10 5e-1)", "{pol: [3.2, -10, 0.5]}"},
        MapCase{"conversions", "(a +7)(b 1.0)(c NaN)(d 0x10)", R"({a: 7, b: 1.0, c: nan, d: "0x10"})"},
        MapCase{"key_not_converted", "(1 2)", "{1: 2}"}, MapCase{"no_children_is_empty", "(k)", "{k: empty}"},
        MapCase{"empty_then_value", "(k)(k 5)", "{k: [empty, 5]}"},
        MapCase{"value_then_list", "(k 1)(k 2 3)", "{k: [1, [2, 3]]}"},
        // the first value, itself a list, takes the later ones as elements
        MapCase{"first_value_rule", "(k 1 2)(k 3 4)", "{k: [1, 2, [3, 4]]}"},
        MapCase{"three_repeats", "(k 1)(k 2)(k 3)", "{k: [1, 2, 3]}"},
        MapCase{"repeated_maps", "(HJ (n a) (ax 1))(HJ (n b) (ax 2))", R"({HJ: [{n: "a", ax: 1}, {n: "b", ax: 2}]})"},
        MapCase{"map_then_atom", "(k (a 1))(k 2)", "{k: [{a: 1}, 2]}"},
        MapCase{"single_P_is_a_map", "(See (P (id 1)))", "{See: {P: {id: 1}}}"},
        MapCase{"two_P_are_a_list", "(See (P (id 1)) (P (id 2)))", "{See: {P: [{id: 1}, {id: 2}]}}"},
        MapCase{"repeated_inner_key", "(a (b 1) (b 2))", "{a: {b: [1, 2]}}"},
        MapCase{"repeats_apart", "(k 1)(j 0)(k 2)", "{k: [1, 2], j: 0}"},
        MapCase{"no_blanks", "(a(b 1))", "{a: {b: 1}}"}, MapCase{"first_token_unchecked", "x a 1)", "{a: 1}"},
        // "(" taken as the key of the first expression, which ")" then closes
        MapCase{"paren_as_key", "(()", "{(: empty}"}, MapCase{"all_white_space", "(a\t1\r\n2\v3\f)", "{a: [1, 2, 3]}"},
        MapCase{"unicode_white_space",
                "(a\xC2\xA0"
                "1\xE3\x80\x80"
                "2)",
                "{a: [1, 2]}"},
        MapCase{"non_ascii_in_words", "(n\xC3\xA9 caf\xC3\xA9)", "{n\xC3\xA9: \"caf\xC3\xA9\"}"}),
    [](const auto& row) { return row.param.name; });

TEST(ParsedMap, NulInsideAWordStaysInTheWord) {
  const MessageMap map = parse_s_expression(std::string("(a b\0c)", 7));
  EXPECT_EQ(map.find("a")->text(), std::string_view("b\0c", 3));
}

// the converted atom written out with its kind
std::string atom_text(const Atom& atom) {
  if (const auto* integer = std::get_if<std::int64_t>(&atom)) return "integer " + std::to_string(*integer);
  if (const auto* text = std::get_if<std::string_view>(&atom)) return "text " + std::string(*text);
  const double real = std::get<double>(atom);
  if (std::isnan(real)) return "double nan";
  // the shortest text that reads back to the same double
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, real).ptr;
  return "double " + std::string(buffer, end);
}

// the atom as the parser stores it, written out like atom_text
std::string parsed_atom_text(const std::string& atom) {
  const MessageMap map = parse_s_expression("(k " + atom + ")");
  const Value value = *map.find("k");
  if (value.integer()) return atom_text(*value.integer());
  if (value.number()) return atom_text(*value.number());
  return atom_text(*value.text());
}

struct AtomCase {
  const char* atom;
  const char* expected;
};

class Conversion : public ::testing::TestWithParam<AtomCase> {};

// try_convert follows the conversion rules; the parser, which reads most numbers while tokenising, agrees
TEST_P(Conversion, ByTheRulesAndInTheParser) {
  EXPECT_EQ(atom_text(try_convert(GetParam().atom)), GetParam().expected);
  EXPECT_EQ(parsed_atom_text(GetParam().atom), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Conversion,
    ::testing::Values(AtomCase{"7", "integer 7"}, AtomCase{"+7", "integer 7"}, AtomCase{"-10", "integer -10"},
                      AtomCase{"-0", "integer 0"}, AtomCase{"007", "integer 7"},
                      AtomCase{"9223372036854775807", "integer 9223372036854775807"},
                      AtomCase{"-9223372036854775808", "integer -9223372036854775808"},
                      // beyond 64 bits: the nearest double
                      AtomCase{"9223372036854775808", "double 9223372036854775808"},
                      AtomCase{"-99999999999999999999", "double -1e+20"}, AtomCase{"1.0", "double 1"},
                      AtomCase{"-14.09", "double -14.09"}, AtomCase{"0.99813", "double 0.99813"},
                      AtomCase{"5e-1", "double 0.5"}, AtomCase{"1E3", "double 1000"}, AtomCase{"2.5e+2", "double 250"},
                      AtomCase{".5", "double 0.5"}, AtomCase{"5.", "double 5"}, AtomCase{"-.5", "double -0.5"},
                      AtomCase{"-0.0", "double -0"}, AtomCase{"0.1", "double 0.1"},
                      AtomCase{"123456789.123456789", "double 123456789.12345679"},
                      AtomCase{"0.00000000000000000000001", "double 1e-23"}, AtomCase{"1e400", "double inf"},
                      AtomCase{"-1e400", "double -inf"}, AtomCase{"1e-400", "double 0"}, AtomCase{"inf", "double inf"},
                      AtomCase{"-Infinity", "double -inf"}, AtomCase{"+INF", "double inf"},
                      AtomCase{"NaN", "double nan"}, AtomCase{"-nan", "double nan"}, AtomCase{"0x10", "text 0x10"},
                      AtomCase{"1e", "text 1e"}, AtomCase{"1.2.3", "text 1.2.3"}, AtomCase{"+-1", "text +-1"},
                      AtomCase{"-", "text -"}, AtomCase{".", "text ."}, AtomCase{"+", "text +"},
                      AtomCase{"1_000", "text 1_000"}, AtomCase{"infin", "text infin"}, AtomCase{"nan1", "text nan1"},
                      AtomCase{"12a", "text 12a"}, AtomCase{"torso", "text torso"}),
    [](const auto& row) {
      // the atom spelt in letters, digits and underscores
      std::string name;
      for (const char c : std::string_view(row.param.atom)) {
        if (c == '-')
          name += "minus_";
        else if (c == '+')
          name += "plus_";
        else if (c == '.')
          name += "_point_";
        else
          name += c;
      }
      return name;
    });

// random number-like words: the parser's reading while tokenising matches the rules of try_convert
TEST(Conversion, ParserAgreesWithTheRulesOnRandomWords) {
  std::mt19937 generator(20240611);
  const std::string alphabet = "0123456789000111.-+eE";
  std::uniform_int_distribution<std::size_t> length(1, 24), pick(0, alphabet.size() - 1);
  for (int k = 0; k < 20000; ++k) {
    std::string word;
    for (std::size_t n = length(generator); n > 0; --n) word += alphabet[pick(generator)];
    ASSERT_EQ(parsed_atom_text(word), atom_text(try_convert(word))) << word;
  }
}

struct FailureCase {
  const char* name;
  std::string text;
  const char* message_part;
};

class ParseFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ParseFailure, IsAParseErrorThatSaysWhere) {
  try {
    parse_s_expression(GetParam().text);
    FAIL() << "no failure for " << GetParam().text;
  } catch (const ParseError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFailure,
    ::testing::Values(
        FailureCase{"not_closed", "(a 1", "expression 'a' opened at byte 0 is not closed"},
        FailureCase{"only_open", "(", "expression opened at byte 0 has no key"},
        // ")" is taken as the key and the closing parenthesis is missing
        FailureCase{"empty_parens", "()", "expression ')' opened at byte 0 is not closed"},
        // the stray ")" opens another expression, whose key is missing
        FailureCase{"stray_close", "(a 1))", "expression opened at byte 5 has no key"},
        FailureCase{"inner_not_closed", "(GS (t 0) (pm PlayOn)", "expression 'GS' opened at byte 0 is not closed"},
        FailureCase{"expression_then_atom", "(a (b 1) 2)", "expression 'a' opened at byte 0 mixes nested"},
        FailureCase{"atom_then_expression", "(x 0)(a 2 (b 1))", "expression 'a' opened at byte 5 mixes nested"},
        FailureCase{"unclosed_200000_deep", std::string(200000, '('), "nested deeper than 512 levels"},
        // without keys each expression's key is its inner "(": 513 of them are 257 expressions, 513 levels
        FailureCase{"keyless_unclosed_513_deep", std::string(513, '('), "nested deeper than 512 levels, at byte 512"},
        FailureCase{"keyless_600_deep", std::string(600, '(') + std::string(300, ')'),
                    "nested deeper than 512 levels, at byte 512"},
        FailureCase{"keyless_600_deep_600_closed", std::string(600, '(') + std::string(600, ')'),
                    "nested deeper than 512 levels, at byte 512"},
        // keyed and keyless nesting count alike: 510 levels of 255 keyless expressions, then the third "(k" is
        // level 513 (at byte 510 + 6)
        FailureCase{"keyless_then_keyed", std::string(510, '(') + "(k (k (k 1)))" + std::string(255, ')'),
                    "nested deeper than 512 levels, at byte 516"}),
    [](const auto& row) { return row.param.name; });

// n expressions, each the only child of the one before: "(k (k ... (k 1) ... ))"
std::string nested(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "(k ";
  text += '1';
  text.append(n, ')');
  return text;
}

TEST(Nesting, LimitIs512LevelsWellFormedOrNot) {
  const MessageMap map = parse_s_expression(nested(512));
  Value value = map.root();
  int levels = 0;
  while (value.is_map()) {
    value = *value.find("k");
    ++levels;
  }
  EXPECT_EQ(levels, 512);
  EXPECT_EQ(value.integer(), 1);
  EXPECT_THROW(parse_s_expression(nested(513)), ParseError);
  EXPECT_THROW(parse_s_expression(nested(200000)), ParseError);

  // 512 "(" without keys: 256 expressions, each keyed by the next "(", the innermost empty
  const MessageMap keyless = parse_s_expression(std::string(512, '(') + std::string(256, ')'));
  value = keyless.root();
  levels = 0;
  while (value.is_map()) {
    value = *value.find("(");
    ++levels;
  }
  EXPECT_EQ(levels, 256);
  EXPECT_TRUE(value.is_empty());
}

TEST(Reuse, AFailureLeavesNoPartialMapAndALaterParseStartsAfresh) {
  MessageMap map;
  parse_s_expression("(a 1)(b (c 2) (c 3))(d x y z)", map);
  EXPECT_THROW(parse_s_expression("(e 1)(f (g 2)", map), ParseError);
  EXPECT_TRUE(map.empty());
  parse_s_expression("(a 1)(b (c 2) (c 3))(d x y z)", map);
  parse_s_expression("(z 9)", map);
  EXPECT_EQ(to_text(map.root()), "{z: 9}");
}

// the storage an outsized text needed is given back at the next parse of a usual one
TEST(Reuse, StorageOfAnOutsizedTextIsGivenBack) {
  MessageMap map;
  parse_s_expression("(GS (t 0) (pm PlayOn))", map);
  const std::size_t usual = map.storage_bytes();
  // 2 MiB of one-digit atoms: a node per two bytes
  std::string outsized = "(a";
  while (outsized.size() < 2 * KEPT_BUFFER_BYTES) outsized += " 1";
  outsized += ")";
  parse_s_expression(outsized, map);
  EXPECT_GT(map.storage_bytes(), 2 * KEPT_BUFFER_BYTES);
  parse_s_expression("(GS (t 0) (pm PlayOn))", map);
  EXPECT_EQ(to_text(map.root()), "{GS: {t: 0, pm: \"PlayOn\"}}");
  EXPECT_LE(map.storage_bytes(), usual + 64 * 1024);
  // a text under the kept size with many nodes, 100000 keys in one map (about 1 MB): its text store stays, its
  // node store (4 MB) does not
  std::string many_keys;
  for (int k = 0; k < 100000; ++k) many_keys.append("(k").append(std::to_string(k)).append(" 1)");
  ASSERT_LT(many_keys.size(), KEPT_BUFFER_BYTES);
  parse_s_expression(many_keys, map);
  parse_s_expression("(GS (t 0) (pm PlayOn))", map);
  EXPECT_LE(map.storage_bytes(), usual + KEPT_BUFFER_BYTES);
}

TEST(TextIndexStorage, ALargeTableIsGivenBackByClear) {
  TextIndex index;
  const std::vector<std::string> names = {"he1", "he2", "lae1"};
  for (std::uint32_t k = 0; k < names.size(); ++k) index.find_or_insert(0, names[k], k);
  const std::size_t small = index.storage_bytes();
  index.clear();
  EXPECT_EQ(index.storage_bytes(), small);
  std::vector<std::string> many;
  for (int k = 0; k < 100000; ++k) many.push_back(std::string("k").append(std::to_string(k)));
  for (std::uint32_t k = 0; k < many.size(); ++k) index.find_or_insert(0, many[k], k);
  EXPECT_GT(index.storage_bytes(), 100000 * small / 64);
  index.clear();
  EXPECT_EQ(index.storage_bytes(), 0u);
  // and serves again after it
  EXPECT_EQ(index.find_or_insert(0, "he1", 7), 7u);
  EXPECT_EQ(index.find_or_insert(0, "he1", 8), 7u);
}

// a map large enough to find its keys through the hash index: every repeat is still gathered
TEST(LargeMap, GathersRepeatsOfManyKeys) {
  std::string text, expected = "{";
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < 40; ++k)
      text.append("(k").append(std::to_string(k)).append(" ").append(std::to_string(100 * round + k)).append(")");
  for (int k = 0; k < 40; ++k) {
    if (k > 0) expected += ", ";
    expected.append("k").append(std::to_string(k)).append(": [").append(std::to_string(k)).append(", ");
    expected.append(std::to_string(100 + k)).append(", ").append(std::to_string(200 + k)).append("]");
  }
  expected += "}";
  EXPECT_EQ(parsed("(m " + text + ")"), "{m: " + expected + "}");
  EXPECT_EQ(parsed(text), expected);
}

TEST(ValueQueries, ReadOnlyTheKindTheyAskFor) {
  const MessageMap map = parse_s_expression("(a +7)(b 2.5)(c x)(d 1 2 3)(e (f 1))(g)");
  const Value a = *map.find("a"), b = *map.find("b"), c = *map.find("c"), d = *map.find("d"), e = *map.find("e"),
              g = *map.find("g");
  EXPECT_EQ(a.integer(), 7);
  EXPECT_EQ(a.number(), 7.0);
  EXPECT_EQ(a.spelling(), "+7");
  EXPECT_EQ(a.key(), "a");
  EXPECT_FALSE(b.integer());
  EXPECT_EQ(b.number(), 2.5);
  EXPECT_FALSE(c.number());
  EXPECT_EQ(c.text(), "x");
  EXPECT_FALSE(d.text());
  EXPECT_EQ(d.size(), 3u);
  EXPECT_EQ(d.at(2)->integer(), 3);
  EXPECT_FALSE(d.at(3));
  EXPECT_EQ(d.at(0)->key(), "");
  EXPECT_FALSE(d.find("1"));
  EXPECT_EQ(e.find("f")->integer(), 1);
  EXPECT_FALSE(e.find("g"));
  EXPECT_FALSE(e.spelling());
  EXPECT_TRUE(g.is_empty());
  EXPECT_EQ(g.size(), 0u);
  EXPECT_EQ(g.children().begin(), g.children().end());
  EXPECT_FALSE(map.find("h"));
  EXPECT_EQ(map.size(), 6u);
}

TEST(DescribeValue, NamesKindAndValue) {
  const MessageMap map = parse_s_expression("(a 3)(b 2.5)(c x)(d 1 2)(e (f 1))(g)");
  EXPECT_EQ(describe_value(*map.find("a")), "the integer 3");
  EXPECT_EQ(describe_value(*map.find("b")), "the number 2.5");
  EXPECT_EQ(describe_value(*map.find("c")), "the text 'x'");
  EXPECT_EQ(describe_value(*map.find("d")), "a list of 2 values");
  EXPECT_EQ(describe_value(*map.find("e")), "a map");
  EXPECT_EQ(describe_value(*map.find("g")), "no value");
}

}  // namespace
