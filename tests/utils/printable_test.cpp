// Tests the text made for log lines from bytes of any origin: what a terminal shows stays, the rest is escaped.
#include "utils/printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableRow {
  const char* name;
  std::string bytes;
  std::string shown;
  friend void PrintTo(const PrintableRow& row, std::ostream* out) { *out << row.name; }
};

class Printable : public ::testing::TestWithParam<PrintableRow> {};

TEST_P(Printable, ShowsWhatATerminalShowsAndEscapesTheRest) {
  EXPECT_EQ(printable(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Printable,
    ::testing::Values(PrintableRow{"plain_ascii", "(pm PlayOn) 1.5e-3 ~", "(pm PlayOn) 1.5e-3 ~"},
                      PrintableRow{"escape_sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
                      PrintableRow{"separators_1c_to_1f",
                                   "a\x1c\x1d\x1e\x1f"
                                   "b",
                                   "a\\x1C\\x1D\\x1E\\x1Fb"},
                      PrintableRow{"nul_tab_del", std::string("a\0b\tc\x7f", 6), "a\\x00b\\x09c\\x7F"},
                      PrintableRow{"line_breaks_as_blanks", "one\ntwo\r\nthree", "one two  three"},
                      PrintableRow{"backslash_doubled", "a\\x1B", "a\\\\x1B"},
                      // U+00E9, U+00A0 (no-break space), U+20AC, U+1F600 are shown
                      PrintableRow{"whole_utf8", "\xc3\xa9\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80",
                                   "\xc3\xa9\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80"},
                      // U+009B is the one-byte CSI of a terminal
                      PrintableRow{"c1_control",
                                   "\xc2\x9b"
                                   "31m",
                                   "\\xC2\\x9B31m"},
                      PrintableRow{"not_utf8", "\xff\xfe\x80", "\\xFF\\xFE\\x80"},
                      PrintableRow{"overlong_slash", "\xc0\xaf", "\\xC0\\xAF"},
                      PrintableRow{"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
                      PrintableRow{"cut_sequence_at_the_end", "ok\xe2\x82", "ok\\xE2\\x82"}),
    [](const ::testing::TestParamInfo<PrintableRow>& row) { return std::string(row.param.name); });

}  // namespace
