// Tests which connections the server takes: the refusal of an address after repeated offences, and the reading
// of a connection's init.
#include "sim/link/admission.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = sim::Admission::Clock;

TEST(Admission, TwoOffencesWithinAMinuteRefuseTheAddressForAMinute) {
  sim::Admission admission;
  const Clock::time_point t0{};
  EXPECT_FALSE(admission.offence("127.0.0.1", t0));
  EXPECT_FALSE(admission.refused("127.0.0.1", t0 + 1s));
  // the second within 60 s: refused from then for 60 s
  EXPECT_TRUE(admission.offence("127.0.0.1", t0 + 59s));
  EXPECT_TRUE(admission.refused("127.0.0.1", t0 + 59s));
  EXPECT_TRUE(admission.refused("127.0.0.1", t0 + 118s));
  EXPECT_FALSE(admission.refused("127.0.0.1", t0 + 119s));
  // other addresses are not touched
  EXPECT_FALSE(admission.refused("127.0.0.2", t0 + 59s));
}

TEST(Admission, OffencesFurtherApartThanAMinuteDoNotAddUp) {
  sim::Admission admission;
  const Clock::time_point t0{};
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(admission.offence("127.0.0.1", t0 + k * 60s));
  EXPECT_FALSE(admission.refused("127.0.0.1", t0 + 241s));
  // what no longer counts is forgotten
  EXPECT_EQ(admission.records.size(), 1u);
  admission.offence("127.0.0.2", t0 + 400s);
  EXPECT_EQ(admission.records.size(), 1u);
}

struct InitRow {
  const char* name;
  const char* payload;
  const char* fault;  // nullptr: read
  friend void PrintTo(const InitRow& row, std::ostream* out) { *out << row.name; }
};

class ReadInit : public ::testing::TestWithParam<InitRow> {};

TEST_P(ReadInit, ReadsOrSaysWhatIsWrong) {
  const InitRow& row = GetParam();
  try {
    const sim::InitCommand init = sim::read_init(row.payload);
    EXPECT_EQ(row.fault, nullptr) << "read " << init.team;
  } catch (const sim::BadInput& error) {
    ASSERT_NE(row.fault, nullptr) << error.what();
    EXPECT_EQ(std::string(error.what()), row.fault);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInit,
    ::testing::Values(InitRow{"good", "(init T1 Tavrelings 7)", nullptr},
                      InitRow{"team_name_ff", "(init T1 Bad\xff 1)",
                              "team name 'Bad\xff': byte 3 is 0xFF; a team name is 1 to 64 printable ASCII characters "
                              "without blanks, parentheses "
                              "or quotes"},
                      InitRow{"team_name_quotes", "(init T1 \"\" 1)",
                              "team name '\"\"': byte 0 is 0x22; a team name is 1 to 64 printable ASCII characters "
                              "without blanks, parentheses or "
                              "quotes"},
                      InitRow{"number_8", "(init T1 Others 8)", "player number 8 is outside 1 to 7"},
                      InitRow{"model", "(init T2 Others 1)", "robot model 'T2' is not T1"},
                      InitRow{"beam_first", "(beam 1 2 3)", "its first frame is not one (init T1 <team> <number>)"},
                      InitRow{"garbage", "hello",
                              "its first frame is not well formed: text outside parentheses at offset 0"}),
    [](const ::testing::TestParamInfo<InitRow>& row) { return std::string(row.param.name); });

}  // namespace
