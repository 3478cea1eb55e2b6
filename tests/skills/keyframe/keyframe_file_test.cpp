// Tests the reader of keyframe files: which raw texts are integers, reals, booleans, null or text; map order;
// duplicate keys; files that cannot be read; and the limits of size, values and alias expansion.
#include "skills/keyframe/keyframe_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "tests/skills/skill_test_support.hpp"
#include "utils/errors.hpp"

namespace {

// the value of key "v" in a one-line document "v: <text>"
YamlValue value_of(const std::string& text) {
  const YamlValue document = read_keyframe_text("v: " + text + "\n", "test.yaml");
  return *document.find("v");
}

struct KindCase {
  const char* name;
  const char* text;          // the value as written after "v: "
  YamlValue::Data expected;  // what the reader delivers
};

void PrintTo(const KindCase& row, std::ostream* out) { *out << row.name; }

class ScalarKind : public testing::TestWithParam<KindCase> {};

TEST_P(ScalarKind, FollowsTheRawText) {
  const YamlValue value = value_of(GetParam().text);
  EXPECT_EQ(value.data.index(), GetParam().expected.index()) << GetParam().text;
  EXPECT_EQ(value.data, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    KeyframeFile, ScalarKind,
    testing::Values(
        // integers: [-+]?[0-9]+, always decimal
        KindCase{"integer", "30", std::int64_t{30}}, KindCase{"negative_integer", "-26", std::int64_t{-26}},
        KindCase{"plus_integer", "+5", std::int64_t{5}}, KindCase{"leading_zero_is_decimal", "010", std::int64_t{10}},
        KindCase{"minus_zero_integer", "-0", std::int64_t{0}},
        KindCase{"largest_integer", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        // reals: a decimal point or an exponent
        KindCase{"real", "30.0", 30.0}, KindCase{"point_without_fraction", "30.", 30.0},
        KindCase{"point_without_whole", ".5", 0.5}, KindCase{"negative_point_without_whole", "-.5", -0.5},
        KindCase{"minus_zero_real", "-0.0", -0.0}, KindCase{"exponent", "1e3", 1000.0},
        KindCase{"signed_exponent", "2.5E-1", 0.25}, KindCase{"plus_real", "+1.5", 1.5},
        KindCase{"shortest_digits", "-80.21409131831524", -80.21409131831524},
        KindCase{"infinity", ".inf", std::numeric_limits<double>::infinity()},
        KindCase{"minus_infinity", "-.Inf", -std::numeric_limits<double>::infinity()},
        // booleans: the six spellings of true and false
        KindCase{"true", "true", true}, KindCase{"capital_true", "True", true}, KindCase{"upper_false", "FALSE", false},
        // null
        KindCase{"tilde", "~", std::monostate{}}, KindCase{"null", "null", std::monostate{}},
        KindCase{"empty", "", std::monostate{}},
        // everything else is text, the quoted, block and tagged forms of numbers included
        KindCase{"single_quoted_integer", "'30'", std::string("30")},
        KindCase{"double_quoted_real", "\"30.0\"", std::string("30.0")},
        KindCase{"quoted_true", "'true'", std::string("true")}, KindCase{"quoted_null", "'null'", std::string("null")},
        KindCase{"block_integer", "|\n  30", std::string("30\n")},
        KindCase{"tagged_integer", "!!int 30", std::string("30")}, KindCase{"hexadecimal", "0x1E", std::string("0x1E")},
        KindCase{"octal", "0o17", std::string("0o17")}, KindCase{"underscores", "1_000", std::string("1_000")},
        KindCase{"exponent_without_digits", "1e", std::string("1e")}, KindCase{"lone_point", ".", std::string(".")},
        KindCase{"yes", "yes", std::string("yes")}, KindCase{"with_unit", "30 deg", std::string("30 deg")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyframeFile, NanAndMinusZeroReadAsReals) {
  const YamlValue nan = value_of(".nan");
  ASSERT_TRUE(std::holds_alternative<double>(nan.data));
  EXPECT_TRUE(std::isnan(std::get<double>(nan.data)));
  const YamlValue minus_zero = value_of("-0.0");
  ASSERT_TRUE(std::holds_alternative<double>(minus_zero.data));
  EXPECT_TRUE(std::signbit(std::get<double>(minus_zero.data)));
}

TEST(KeyframeFile, NumbersOutOfRangeFail) {
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "1e999"}) {
    try {
      value_of(text);
      ADD_FAILURE() << text << " was read";
    } catch (const DataFileError& failure) {
      EXPECT_EQ(std::string(failure.what()).find("keyframe file test.yaml: "), 0u) << failure.what();
      EXPECT_NE(std::string(failure.what()).find(text), std::string::npos) << failure.what();
    }
  }
}

TEST(KeyframeFile, MapsKeepTheFileOrderAndListsTheirItems) {
  const YamlValue document = read_keyframe_text("zeta: 1\nalpha: [2, 3.5]\nmid: {b: x, a: ~}\n", "test.yaml");
  ASSERT_NE(document.map(), nullptr);
  const YamlValue::Map& map = *document.map();
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].key, "zeta");
  EXPECT_EQ(map[1].key, "alpha");
  EXPECT_EQ(map[2].key, "mid");
  EXPECT_EQ(map[0].value.line, 1);
  const YamlValue::List& list = *map[1].value.list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].number(), Number{std::int64_t{2}});
  EXPECT_EQ(list[1].number(), Number{3.5});
  const YamlValue::Map& inner = *map[2].value.map();
  EXPECT_EQ(inner[0].key, "b");
  EXPECT_EQ(inner[1].key, "a");
  EXPECT_TRUE(inner[1].value.is_null());
  // a lookup that misses, or one into a value that is not a map, finds nothing and changes nothing
  EXPECT_EQ(document.find("absent"), nullptr);
  EXPECT_EQ(map[0].value.find("zeta"), nullptr);
  EXPECT_EQ(document.map()->size(), 3u);
}

TEST(KeyframeFile, AKeyWrittenTwiceInOneMapFails) {
  for (const char* text : {"kp: 1\nkd: 2\nkp: 3\n", "a:\n  kp: 1\n  'kp': 2\n", "- {kp: 1, kp: 1}\n"}) {
    try {
      read_keyframe_text(text, "twice.yaml");
      ADD_FAILURE() << text << " was read";
    } catch (const DataFileError& failure) {
      EXPECT_NE(std::string(failure.what()).find("keyframe file twice.yaml: key 'kp' appears twice"), std::string::npos)
          << failure.what();
    }
  }
  // the same key in two different maps is no duplicate
  EXPECT_NO_THROW(read_keyframe_text("a: {kp: 1}\nb: {kp: 2}\n", "twice.yaml"));
}

TEST(KeyframeFile, TextsThatAreNotYamlOrNestTooDeeplyFail) {
  EXPECT_THROW(read_keyframe_text("a: [1, 2\n", "bad.yaml"), DataFileError);
  EXPECT_THROW(read_keyframe_text("a: b: c\n", "bad.yaml"), DataFileError);
  EXPECT_THROW(read_keyframe_text("? [x]\n: 1\n", "bad.yaml"), DataFileError);  // a key that is no text
  // an alias inside its own anchor would recurse for ever
  EXPECT_THROW(read_keyframe_text("a: &x [*x]\n", "bad.yaml"), DataFileError);
  EXPECT_NO_THROW(read_keyframe_text("a: &x {k: 1}\nb: *x\n", "bad.yaml"));
}

TEST(KeyframeFile, MissingFilesAndFoldersFailNamingTheFile) {
  const TempFolder folder;
  for (const std::filesystem::path& file : {folder.path / "absent.yaml", folder.path}) {
    try {
      read_keyframe_file(file);
      ADD_FAILURE() << file << " was read";
    } catch (const DataFileError& failure) {
      EXPECT_EQ(std::string(failure.what()).find("keyframe file " + file.string() + ": "), 0u) << failure.what();
    }
  }
  const YamlValue empty = read_keyframe_file(folder.write("empty.yaml", ""));
  EXPECT_TRUE(empty.is_null());
}

// "billion laughs": anchor l0 holds ten numbers and each later one ten aliases of the one before (10^levels
// values expanded in about 45 bytes a level), then the key `where` holds an alias of the last
std::string laughs(int levels, const std::string& where) {
  std::string text = "l0: &l0 [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\n";
  for (int level = 1; level < levels; ++level) {
    const std::string below = "*l" + std::to_string(level - 1);
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    for (int k = 0; k < 10; ++k) text += (k ? ", " : "") + below;
    text += "]\n";
  }
  return text + where + "*l" + std::to_string(levels - 1) + "\n";
}

// a valid keyframe file with `extra` appended
std::string keyframe_file_with(const std::string& extra) {
  return "symmetry: false\nkp: 1\nkd: 1\nkeyframes:\n  - delta: 0\n    motor_positions: {Waist: 1}\n" + extra;
}

struct LimitCase {
  const char* name;
  std::function<std::string()> text;
  const char* expected;  // the message after "keyframe file <path>: "
};

void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.name; }

class KeyframeFileLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(KeyframeFileLimit, FailsBeforeTheFileIsBuiltNamingTheFileAndTheLimit) {
  const TempFolder folder;
  const std::filesystem::path file = folder.write("hostile.yaml", GetParam().text());
  try {
    read_keyframe_file(file);
    ADD_FAILURE() << "read";
  } catch (const DataFileError& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("keyframe file " + file.string() + ": " + GetParam().expected, 0), 0u)
        << failure.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, KeyframeFileLimit,
    testing::Values(LimitCase{"laughs_under_an_ignored_key", [] { return keyframe_file_with(laughs(9, "ignored: ")); },
                              "its aliases expand it to more than 50000 values, the most a data file may hold"},
                    LimitCase{"laughs_inside_motor_positions",
                              [] { return laughs(9, "keyframes:\n  - delta: 0\n    motor_positions:\n      Waist: "); },
                              "its aliases expand it to more than 50000 values"},
                    // 50,001 numbers in about 100 KB
                    LimitCase{"long_list_under_an_ignored_key",
                              [] {
                                std::string list = "ignored: [0";
                                for (int k = 0; k < 50000; ++k) list += ",0";
                                return keyframe_file_with(list + "]\n");
                              },
                              "more than 50000 values, the most a data file may hold"},
                    LimitCase{"one_byte_too_large",
                              [] {
                                const std::string text = keyframe_file_with("# ");
                                return text + std::string(MAX_DATA_FILE_BYTES + 1 - text.size() - 1, 'x') + "\n";
                              },
                              "more than 1048576 bytes, the most a data file may hold"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyframeFile, AliasesAndSizesWithinTheLimitsRead) {
  // l0 .. l3 expand to 10 + 100 + 1000 + 10,000 values, and the alias of l3 to 10,000 more
  const YamlValue document = read_keyframe_text(keyframe_file_with(laughs(4, "again: ")), "fine.yaml");
  ASSERT_NE(document.find("again"), nullptr);
  EXPECT_EQ(document.find("again")->list()->size(), 10u);
  // a file of exactly the largest size
  const std::string text = keyframe_file_with("# ");
  EXPECT_NO_THROW(
      read_keyframe_text(text + std::string(MAX_DATA_FILE_BYTES - text.size() - 1, 'x') + "\n", "big.yaml"));
}

}  // namespace
